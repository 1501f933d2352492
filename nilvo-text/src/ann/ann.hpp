#pragma once

// The layers on a model's corpus tokens: tokens made from CoNLL-U lines or
// from cut text, the feature lookup, the mention layers ("ner" spans and
// "Entity" mentions) with their accessors, and node attributes.
// Invariants: every mention is a run of consecutive tokens, kept as a range;
// a token's mentions are found by an interval search, so memory stays linear
// however many mentions are left open.

#include "nilvo-text/src/conllu/conllu.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

TextNodeId push_corpus_token(TextModel& model, std::uint64_t block, const ConlluToken& line, std::uint32_t number,
                             std::uint32_t sentence_number,
                             const std::optional<std::pair<std::string_view, std::string_view>>& mwt);
TextNodeId push_plain_token(TextModel& model, std::uint64_t block, std::string_view text, std::uint32_t number,
                            std::uint32_t sentence_number, std::uint32_t offset);

// The first feature of that name, exact first, then ignoring ASCII case.
std::optional<std::string_view> token_attribute(const TextModel& model, std::uint32_t token, std::string_view name);
std::string_view token_form(const TextModel& model, std::uint32_t token);

// Builds the mention table; no order means "eid-etype-head-other".
void attach_entity_layers(TextModel& model, std::optional<std::string_view> order);

// The mention numbers of a token, in table order.
std::vector<std::uint32_t> token_mentions(const TextModel& model, std::uint32_t token);
// Forms joined by a space unless the one before has SpaceAfter exactly "No".
std::string mention_text(const TextModel& model, std::span<const TextNodeId> tokens);
// A mention's surface text, made once and kept.
const std::string& mention_surface_text(const TextModel& model, std::uint32_t number);

// Nothing for no values, the value itself for one, a List for more.
std::optional<Value> one_or_list(std::vector<Value> values);

// None, one Text or a List of Texts, over the token's mentions in order.
std::optional<Value> mention_entity_types(const TextModel& model, std::uint32_t token);
std::optional<Value> mention_texts(const TextModel& model, std::uint32_t token);
std::optional<Value> mention_entity_ids(const TextModel& model, std::uint32_t token);

bool has_node_attribute(const TextModel& model, TextNodeId node, std::string_view name);
// Adds the attribute unless the node already carries one of that name.
void set_node_attribute(TextModel& model, TextNodeId node, std::string_view name, std::string_view value);

}  // namespace nilvo
