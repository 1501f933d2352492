#pragma once

// Cast tables: the persons (or places) of a text read from a CSV file, one row
// each, and applied to a model as character (or place) blocks, with the words
// that name them marked "prosopon" (or "chora").
// Invariants: patterns are RE2 expressions, so a match takes time linear in
// the tested text; a window joins at most as many words as the table's
// longest pattern source has; applying a table again adds no block and marks
// no node twice, since every step leaves what exists.

#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}  // namespace re2

namespace nilvo {

// One row of a cast table, as read.
struct CastEntry {
  std::string id;    // the trimmed "id" cell, never empty
  std::string name;  // the trimmed "name" cell, else the id
  // Every non-empty trimmed cell but the id's, in column order.
  TextPairs attributes;
  // From the first non-empty cell of "pattern", "stem", "prefix", "mention",
  // "form"; null when the row has none.
  std::shared_ptr<const re2::RE2> pattern;
  // The white-space-separated words of that cell, at least 1; 0 without a pattern.
  std::uint32_t words = 0;
};

// The rows of the file in file order, or the message of the first fault: the
// file, a record of another length or invalid UTF-8, no "id" column, or a
// "pattern" RE2 refuses.
std::expected<std::vector<CastEntry>, std::string> read_cast_table(std::string_view path);

// Persons: character blocks, "prosopon" on words, on the first tokens of
// coreference mentions whose entity the row's "chain" or "cluster" names and on
// dialogues titled by a name; then the person links. Apply before the places:
// the person links empty every block's mentions.
void apply_person_cast(TextModel& model, std::span<const CastEntry> entries);
// Places: place blocks, "chora" on words; then the place links.
void apply_place_cast(TextModel& model, std::span<const CastEntry> entries);

}  // namespace nilvo
