#pragma once

// The links of a text model beyond its tree: refs and cits to their targets,
// note call-outs to their notes, characters and places to their mentions,
// labels to their abbreviation-list entries and corpus tokens to their heads;
// the way out of the document through a ref's web address, and fragments to
// anchors. Nothing here reports an error: a missing link answers empty or none.
// Invariants: only "http" and "https" addresses leave the model, never a file
// path; the dependents indexes are built in one pass and dropped with the
// other derived indexes.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

std::vector<Link> text_references(const TextModel& model, TextNodeId node);
std::vector<Link> text_referrers(const TextModel& model, TextNodeId node);
std::optional<std::string> text_reference_properties(const TextModel& model, TextNodeId node);
// The tests "point", "block" and "*" are understood; any other gives none.
std::optional<TextNodeId> text_deref(const TextModel& model, TextNodeId node, std::string_view property,
                                     std::optional<std::string_view> test);
std::optional<ExternalReference> text_resolve_ref(const TextModel& model, TextNodeId node,
                                                  std::string_view property, std::optional<std::string_view> test);
std::optional<TextNodeId> text_resolve_fragment(const TextModel& model, TextNodeId node, std::string_view fragment);
// The entry of the model's first abbreviations list whose title names the text.
std::optional<std::uint64_t> find_abbreviation_entry(const TextModel& model, std::string_view text);

}  // namespace nilvo
