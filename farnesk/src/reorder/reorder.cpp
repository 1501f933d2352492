/*
 * Turns a tailoring's reorder codes into a permutation of primary lead bytes. reorder_blocks
 * gathers the table's groups into blocks of lead bytes, reorder_block_indexes resolves the codes
 * against those blocks, and reorder_lead_bytes orders the blocks and lays them end to end. A code
 * that cannot be resolved ends the work before a permutation is made.
 */
#include "farnesk/src/reorder/reorder.hpp"

#include <algorithm>

namespace nilvo::farnesk {

namespace {

bool is_special_group(std::string_view name) {
  return name == "space" || name == "punct" || name == "symbol" || name == "currency" || name == "digit";
}

std::uint8_t lead_byte(std::uint32_t primary) { return static_cast<std::uint8_t>(primary >> 24); }

// The first block, in table order, with a group of exactly that name.
std::optional<std::size_t> block_named(std::span<const ReorderBlock> blocks, std::string_view code) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (std::find(blocks[i].names.begin(), blocks[i].names.end(), code) != blocks[i].names.end()) return i;
  return std::nullopt;
}

}  // namespace

std::vector<ReorderBlock> reorder_blocks(const BaseTable& table) {
  std::vector<ReorderBlock> blocks;
  for (const ReorderGroup& group : table.groups) {
    // A block's span is known only when the next one starts: starts 3 and 5 give the first a span
    // of 2. A group that begins no block adds its name to the last one, and a single special name
    // makes the whole block special.
    if (blocks.empty() || group.begins_block) {
      const std::uint8_t start = lead_byte(group.first_primary);
      if (!blocks.empty()) blocks.back().span = static_cast<std::uint8_t>(start - blocks.back().start);
      blocks.push_back(ReorderBlock{{}, false, start, 0});
    }
    blocks.back().names.push_back(group.name);
    if (is_special_group(group.name)) blocks.back().special = true;
  }
  // No group follows the last block, so the lead byte of the implicit base closes it.
  if (!blocks.empty()) blocks.back().span = static_cast<std::uint8_t>(lead_byte(table.implicit_base) - blocks.back().start);
  return blocks;
}

std::expected<std::vector<std::size_t>, TailoringError> reorder_block_indexes(std::span<const ReorderBlock> blocks,
                                                                             std::span<const std::string> codes) {
  std::vector<std::size_t> indexes;
  for (const std::string& code : codes) {
    // "others" yields no index, so the result can be shorter than the codes; reorder_lead_bytes
    // skips it in the same way when it pairs the two.
    if (code == "others") continue;
    // Tested before the lookup, so these codes get their own error even if the table has a group
    // of that name.
    if (code == "Hani" || code == "Hang") return std::unexpected(TailoringError::unsupported_reorder_group(code));
    const std::optional<std::size_t> index = block_named(blocks, code);
    if (!index) return std::unexpected(TailoringError::unknown_reorder_group(code));
    indexes.push_back(*index);
  }
  return indexes;
}

std::expected<LeadBytePermutation, TailoringError> reorder_lead_bytes(const BaseTable& table,
                                                                      std::span<const std::string> codes) {
  const std::vector<ReorderBlock> blocks = reorder_blocks(table);
  std::expected<std::vector<std::size_t>, TailoringError> requested = reorder_block_indexes(blocks, codes);
  if (!requested) return std::unexpected(std::move(requested.error()));
  const auto is_requested = [&](std::size_t i) {
    return std::find(requested->begin(), requested->end(), i) != requested->end();
  };

  std::vector<bool> seen(blocks.size(), false);
  std::vector<std::size_t> order;
  const auto place = [&](std::size_t i) {
    // A block named twice, or through two of its groups, keeps its first place.
    if (seen[i]) return;
    seen[i] = true;
    order.push_back(i);
  };
  // With special blocks S and then Latn, Grek, Cyrl, the code "Cyrl" gives S, Cyrl, Latn, Grek,
  // while "others", "Latn" gives S, Grek, Cyrl, Latn.
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].special && !is_requested(i)) place(i);
  std::size_t next_requested = 0;
  for (const std::string& code : codes) {
    if (code == "others") {
      for (std::size_t i = 0; i < blocks.size(); ++i)
        if (!blocks[i].special && !is_requested(i)) place(i);
    } else {
      place((*requested)[next_requested++]);
    }
  }
  // Blocks still unplaced follow in table order; left out, their lead bytes would keep values that
  // moved blocks may also take.
  for (std::size_t i = 0; i < blocks.size(); ++i) place(i);

  LeadBytePermutation permutation{};
  for (std::size_t i = 0; i < permutation.size(); ++i) permutation[i] = static_cast<std::uint8_t>(i);
  if (blocks.empty()) return permutation;
  // The blocks are packed from the first block's start. With S at 3 to 4, Latn at 5 to 6 and Cyrl
  // at 7, the order S, Cyrl, Latn maps 7 to 5, 5 to 6 and 6 to 7.
  std::uint8_t next = blocks.front().start;
  for (std::size_t i : order) {
    for (std::uint8_t j = 0; j < blocks[i].span; ++j)
      permutation[static_cast<std::uint8_t>(blocks[i].start + j)] = static_cast<std::uint8_t>(next + j);
    next = static_cast<std::uint8_t>(next + blocks[i].span);
  }
  return permutation;
}

}  // namespace nilvo::farnesk
