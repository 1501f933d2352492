#pragma once

// The canonical form of a gemsu document under its dialektos. `canonicalize`
// runs four passes over a parsed or imported document, each over the whole
// tree before the next:
// 1. tables: a table sim's content becomes rows of cells, shorthand
//    paragraphs ("a | b", a dash line closing the header rows) expanded,
//    short rows padded, column and row spans checked against the width;
// 2. autonym sims get onyms from their lemmas; homographs whose numbers do not
//    run 1..n (unnumbered ones beside numbered, repeats, gaps) are renumbered,
//    numbers that fit kept, a lone homograph left as it is;
// 3. runs of numbered siblings: a number the source wrote stands, an empty
//    one follows the one before it (1 first);
// 4. genos labels and one-text lemmas become their vocabulary's entries
//    (`normalize_vocabulary`; also known as `canonicalize_block_names`).
// An englossis block is handled under the dialektos it names, loaded by name
// from the base directory, or under the enclosing one when that fails.
//
// What it keeps true:
// - Only the block list is rewritten, in place; the first error ends the
//   call (the caller drops the document).
// - Bounds: a span over `max_table_span`, a table of more than
//   `max_table_cells` cells, and englossis blocks nested deeper than 256, are
//   refused; span sums never wrap; the cells padding makes are held to the
//   reading's memory budget as they are made (`check_memory_budget`).
// - Each pass is linear in the tree; an englossis dialektos is loaded once
//   per call.
//
// Example:
//   auto doc = parse_document(text, "a.gvx");
//   auto dialektos = dialektos_by_name(".", doc->name);
//   if (auto done = canonicalize(*doc, *dialektos, "."); !done) ...

#include "gemsu/src/parser/parser.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::gemsu {

inline constexpr std::uint64_t max_table_span = 65536;
inline constexpr std::uint64_t max_table_cells = 16777216;

Result<void> canonicalize(GemsuDocument& document, const Dialektos& dialektos, std::string_view base_directory);
// The same with englossis dialektoi found through `resolver` alone (an empty
// `MemoryResolver`: the built-ins only, nothing read from a directory).
Result<void> canonicalize_with(GemsuDocument& document, const Dialektos& dialektos, const SourceResolver& resolver);

// The same passes over one list of blocks at a time, the definitions and
// their autonym sims taken once: for a reading handed its top-level blocks as
// they are made. Each list is canonical as it would be within the whole
// document only where no autonym of it shares a base onym with one of
// another list and no run of numbered siblings (`counts_on`) spans two lists
// (a dictionary's entries, each its own list, whose importer numbered its
// homographs 1..n).
class BlockCanonicalizer {
 public:
  BlockCanonicalizer(const Dialektos& dialektos, const SourceResolver& resolver);
  ~BlockCanonicalizer();
  BlockCanonicalizer(const BlockCanonicalizer&) = delete;
  BlockCanonicalizer& operator=(const BlockCanonicalizer&) = delete;
  Result<void> blocks(BlockList& blocks);
  // Whether the block's number counts on from a sibling before it (the third
  // pass's runs): such blocks are canonical only in one list with their run.
  bool counts_on(const GemsuBlock& block) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The onym a lemma gives (also known as `slug_onym`): its plain text, letters
// and digits kept, other runs one "-", "-n" for an explicit taxis; none when
// that is no valid onym.
std::optional<std::string> onym_from_lemma(const InlineList& lemma, const Taxis& taxis);

// Genos labels and one-text lemmas replaced by their vocabulary entries.
void normalize_vocabulary(BlockList& blocks, const Dialektos& dialektos, std::string_view base_directory);

// "a paragraph", the sim's name (or its symbol in backticks), "stichoi", or
// "a core form".
std::string describe_block(const GemsuBlock& block, const Dialektos& dialektos);

// The text, or "." when it is empty.
std::string base_directory_path(std::string_view base_directory);

// Per row of a table, the sum of its cells' column spans, or the first span
// error. `rows` are row blocks; the sims are the table's cell and span sims.
Result<std::vector<std::uint64_t>> row_widths(const BlockList& rows, std::string_view table_symbol,
                                              std::string_view cell_symbol,
                                              std::optional<std::string_view> column_span,
                                              std::optional<std::string_view> row_span);

}  // namespace nilvo::gemsu
