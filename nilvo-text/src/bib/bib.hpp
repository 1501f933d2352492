#pragma once

// Reference lists of a text model: the paragraphs and list items that read
// as references under a citation standard become bib blocks keyed by their
// label, list number or author and year; the citations in the running text
// become cit blocks under the blocks that make them, linked to the entries.
// Invariants: a run never changes a block's text; each citation is found in
// exactly one block, the innermost scanned one that holds it; converted
// entries and generated citations stay, so a second run finds only blocks
// that were not entries before.

#include "nilvo-engine/src/bibref/bibref.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

// One entry of the list: its block and the reference read from its text.
struct ReferenceBlock {
  std::uint64_t block = 0;
  BibReference reference;
};

// A citation waiting for its cit block: the key it points at, the citing
// block, and what it cites within the work.
struct PendingCitation {
  std::string key;
  std::uint64_t block = 0;
  std::optional<std::string> locator;

  friend bool operator==(const PendingCitation&, const PendingCitation&) = default;
};

using BibFieldNames = std::unordered_map<std::string, std::string>;

// Reads the model's reference list under the standard ("gost", "gb7714",
// "cmos" or "ams") and returns how many entries it found; another name is
// refused with the model's blocks untouched. Installs the default field
// aliases when entries were found and the model had none.
std::expected<std::uint64_t, std::string> apply_reference_standard(TextModel& model, std::string_view standard);

// The blocks that read as references, in block order (the step before any
// block changes).
std::vector<ReferenceBlock> find_reference_blocks(const TextModel& model, ReferenceStandard standard);

// An entry's key: its label, else its number in an ordered list, else the
// author's first word followed by the year.
std::string reference_key(const TextModel& model, const ReferenceBlock& entry);

// Replaces the model's alias map (a reader's own field names).
void set_bib_field_names(TextModel& model, BibFieldNames names);

// An alias map in the model's own form, every text copied.
BibFieldNames to_owned_field_names(const std::map<std::string, std::string>& names);

}  // namespace nilvo
