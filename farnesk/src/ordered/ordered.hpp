#pragma once

// The ordered table of a text tailoring (and, over the empty tailoring, of
// the root order): the code points whose weights the tailoring changes, each
// with one collation element; every other code point keeps its base elements.
// The build keeps the longest run of buckets the base table already orders
// and places every other bucket in the gap after the last kept one (before
// the first, when it comes first). The subsequence and the insertion primary
// are shared with the weighted build of JSON tailorings.

#include "farnesk/src/collator/errors.hpp"
#include "farnesk/src/reorder/reorder.hpp"
#include "farnesk/src/table/table.hpp"
#include "farnesk/src/tailoring/tailoring.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace nilvo::farnesk {

// Elements already carry the permutation when there is one.
struct OrderedTable {
  std::unordered_map<std::uint32_t, std::uint64_t> elements;
  std::optional<LeadBytePermutation> reorder;
};

struct BucketAnchor {
  std::vector<std::uint64_t> elements;  // one per code point, in bucket order
  std::uint32_t primary = 0;
};

// None unless every code point has base elements whose later ones are all
// primary-ignorable and whose first ones share the primary of the first code
// point with exactly one element (not zero).
std::optional<BucketAnchor> bucket_anchor(std::span<const char32_t> bucket, const BaseTable& base);

// The longest strictly increasing subsequence of the present primaries, ties
// broken toward earlier entries: one flag per entry.
std::vector<bool> ordered_subsequence(std::span<const std::optional<std::uint32_t>> primaries);

// The primary of the n-th (from 1) entry at `index` after the kept anchor
// `current`, or before the first kept anchor `first` when there is no current one.
std::expected<std::uint32_t, TailoringError> insertion_primary(std::optional<std::uint32_t> current,
                                                               std::optional<std::uint32_t> first, std::uint32_t n,
                                                               std::size_t index);

// The walk both builds make over their entries in order: the kept anchors
// (the subsequence of the anchor primaries) keep their primary and restart
// the count; every other entry takes the insertion primary for its count.
class AnchorWalk {
 public:
  explicit AnchorWalk(std::vector<std::optional<std::uint32_t>> primaries);
  bool kept(std::size_t i) const { return kept_[i]; }
  // The insertion primary of entry i, or none when it is a kept anchor; call
  // for every entry in order.
  std::expected<std::optional<std::uint32_t>, TailoringError> step(std::size_t i);

 private:
  std::vector<std::optional<std::uint32_t>> primaries_;
  std::vector<bool> kept_;
  std::optional<std::uint32_t> first_;
  std::optional<std::uint32_t> current_;
  std::uint32_t n_ = 0;
};

// Uses the buckets and reorder codes only.
std::expected<OrderedTable, TailoringError> build_ordered_table(const TextTailoring& tailoring, const BaseTable& base);

// Shared by the table builds.
inline std::uint32_t primary_of(std::uint64_t element) { return static_cast<std::uint32_t>(element >> 32); }
inline std::uint16_t secondary_of(std::uint64_t element) { return static_cast<std::uint16_t>(element >> 16); }
inline std::uint8_t tertiary_of(std::uint64_t element) { return static_cast<std::uint8_t>(element >> 8); }
inline std::uint64_t make_element(std::uint32_t primary, std::uint16_t secondary, std::uint8_t tertiary) {
  return std::uint64_t{primary} << 32 | std::uint64_t{secondary} << 16 | std::uint64_t{tertiary} << 8;
}
inline std::uint64_t with_tertiary(std::uint64_t element, std::uint8_t tertiary) {
  return (element & ~std::uint64_t{0xFF00}) | std::uint64_t{tertiary} << 8;
}
// The element's lead byte replaced by its image, unless its primary is zero.
inline std::uint64_t permuted(std::uint64_t element, const LeadBytePermutation& permutation) {
  if (primary_of(element) == 0) return element;
  const std::uint64_t lead = permutation[element >> 56];
  return (element & 0x00FFFFFFFFFFFFFFull) | lead << 56;
}
// The tertiary byte of the code point's first base element; `otherwise` when
// it has none or that byte is zero.
std::uint8_t base_tertiary(const BaseTable& base, char32_t cp, std::uint8_t otherwise);

}  // namespace nilvo::farnesk
