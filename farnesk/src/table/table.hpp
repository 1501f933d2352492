#pragma once

// The two binary collation tables and their lookups. The base table gives
// each code point its root collation elements (u64: primary u32, secondary
// u16, tertiary byte with the case in its top two bits, low byte zero) and
// names the reorder groups; the fold table maps a code point to its simple
// case folding. Both are read in place from their bytes, which must outlive
// the table; parsing copies only the group names. A table passes validation
// only when every page, slot and element reference in it stays inside its
// bytes, so a lookup never reads outside them. The embedded tables are
// parsed once, on first use, and a damaged one stops the program.

#include "farnesk/src/collator/errors.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::farnesk {

// A named group of the base table: a special group ("space", "digit") or a script ("Latn").
struct ReorderGroup {
  std::string name;
  std::uint32_t first_primary = 0;
  bool begins_block = false;
};

// A run of collation elements inside a table's bytes.
class ElementRun {
 public:
  ElementRun() = default;
  ElementRun(const unsigned char* at, std::uint32_t count) : at_(at), count_(count) {}
  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  std::uint64_t operator[](std::size_t i) const noexcept;

 private:
  const unsigned char* at_ = nullptr;
  std::uint32_t count_ = 0;
};

struct BaseTable {
  std::vector<ReorderGroup> groups;
  std::string_view bytes;
  std::size_t element_offset = 0;  // 8240 + pages × 256
  std::size_t high_offset = 0;     // after the elements
  std::uint32_t page_count = 0;
  std::uint32_t element_count = 0;
  std::uint32_t high_count = 0;
  std::uint32_t implicit_base = 0;
};

struct FoldTable {
  std::string_view pairs;
  std::uint32_t count = 0;
};

// Data errors carry "base table: {check}" or "fold table: {check}".
std::expected<BaseTable, CollatorError> parse_base_table(std::string_view bytes);
std::expected<FoldTable, CollatorError> parse_fold_table(std::string_view bytes);

// The process-wide tables from the embedded bytes; safe under concurrent first use.
const BaseTable& load_collation_base();
const FoldTable& load_collation_fold();

// None when the table gives the code point no elements; an entry may hold
// zero elements. Below U+40000 two array reads, above a binary search.
std::optional<ElementRun> base_elements(const BaseTable& table, std::uint32_t cp);

// The simple case folding of `cp`, or `cp` itself.
std::uint32_t fold_code_point(const FoldTable& table, std::uint32_t cp);

}  // namespace nilvo::farnesk
