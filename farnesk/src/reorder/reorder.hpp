#pragma once

// Script reordering: the base table's reorder groups gathered into blocks of
// primary lead bytes, the blocks put in the order a tailoring's reorder codes
// ask for, and the result as a 256-entry permutation of lead bytes. Codes are
// group names as written (case-sensitive) or "others" for every block not
// placed otherwise; the special groups (spaces, punctuation, symbols,
// currency, digits) stay in front unless named. Han and Hangul cannot be
// reordered: their primaries are computed, not stored.

#include "farnesk/src/collator/errors.hpp"
#include "farnesk/src/table/table.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace nilvo::farnesk {

struct ReorderBlock {
  std::vector<std::string> names;  // its groups, in table order
  bool special = false;
  std::uint8_t start = 0;  // first lead byte
  std::uint8_t span = 0;   // lead bytes it occupies
};

using LeadBytePermutation = std::array<std::uint8_t, 256>;

std::vector<ReorderBlock> reorder_blocks(const BaseTable& table);

// The block index of each code other than "others", in code order, or the
// first code that names no group (`UnknownReorderGroup`) or Han or Hangul
// (`UnsupportedReorderGroup`).
std::expected<std::vector<std::size_t>, TailoringError> reorder_block_indexes(std::span<const ReorderBlock> blocks,
                                                                             std::span<const std::string> codes);

// Entry i is the new lead byte of lead byte i; lead bytes below the first
// block and from the implicit base up keep their place.
std::expected<LeadBytePermutation, TailoringError> reorder_lead_bytes(const BaseTable& table,
                                                                      std::span<const std::string> codes);

}  // namespace nilvo::farnesk
