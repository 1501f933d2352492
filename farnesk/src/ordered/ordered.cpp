/*
 * Builds the element table of a text tailoring by finding which buckets already stand in base
 * order and fitting the others between them. Each bucket is first reduced to an anchor primary, if
 * it has one; the longest increasing run of anchors keeps its base elements, and AnchorWalk gives
 * the remaining buckets new primaries next to the last kept one. The lead bytes are permuted last,
 * once the primaries are settled.
 */
#include "farnesk/src/ordered/ordered.hpp"

namespace nilvo::farnesk {

namespace {

// Position (1 to 4, from the top) of the last non-zero byte; 0 for zero.
int significant_length(std::uint32_t primary) {
  for (int length = 4; length > 0; --length)
    if ((primary >> (8 * (4 - length)) & 0xFF) != 0) return length;
  return 0;
}

std::uint32_t byte_at(std::uint32_t primary, int position) { return primary >> (8 * (4 - position)) & 0xFF; }

// `primary` with its byte at `position` set to `value` and the byte after it to `next`.
std::uint32_t with_bytes(std::uint32_t primary, int position, std::uint32_t value, std::uint32_t next) {
  // `position` must be 1 to 3, as 4 would make the second shift negative. `next` is ORed in
  // without clearing, so that byte has to be zero already; callers ensure this by passing the
  // significant length.
  const int shift = 8 * (4 - position);
  std::uint32_t out = primary & ~(0xFFu << shift);
  out |= value << shift;
  out |= next << (shift - 8);
  return out;
}

}  // namespace

std::uint8_t base_tertiary(const BaseTable& base, char32_t cp, std::uint8_t otherwise) {
  const std::optional<ElementRun> run = base_elements(base, cp);
  if (!run || run->empty()) return otherwise;
  const std::uint8_t tertiary = tertiary_of((*run)[0]);
  return tertiary != 0 ? tertiary : otherwise;
}

// Gives an anchor only if all members have base elements, carry no second primary and agree on the
// first one. At least one must have a single element, which supplies the reference. The result
// holds one element per member, in bucket order; marks are left out, and ElementIter::ordered_unit
// adds them again from the base table.
std::optional<BucketAnchor> bucket_anchor(std::span<const char32_t> bucket, const BaseTable& base) {
  BucketAnchor anchor;
  std::optional<std::uint32_t> reference;
  for (char32_t cp : bucket) {
    const std::optional<ElementRun> run = base_elements(base, cp);
    if (!run || run->empty()) return std::nullopt;
    for (std::size_t i = 1; i < run->size(); ++i)
      if (primary_of((*run)[i]) != 0) return std::nullopt;
    if (!reference && run->size() == 1) reference = primary_of((*run)[0]);
    anchor.elements.push_back((*run)[0] & ~std::uint64_t{0xFF});
  }
  if (!reference || *reference == 0) return std::nullopt;
  for (std::uint64_t e : anchor.elements)
    if (primary_of(e) != *reference) return std::nullopt;
  anchor.primary = *reference;
  return anchor;
}

// Longest strictly increasing subsequence in quadratic time; absent primaries are never flagged.
// For 10, 30, 20, 40 the lengths are 1, 2, 2, 3 and the chain back from 40 is 30, 10, so 20 is
// left to be reinserted. On ties the earlier candidate wins.
std::vector<bool> ordered_subsequence(std::span<const std::optional<std::uint32_t>> primaries) {
  const std::size_t m = primaries.size();
  std::vector<std::size_t> length(m, 0);
  // The value m stands for "no predecessor" and ends the walk back below.
  std::vector<std::size_t> previous(m, m);
  std::size_t end = m;
  for (std::size_t i = 0; i < m; ++i) {
    if (!primaries[i]) continue;
    length[i] = 1;
    for (std::size_t j = 0; j < i; ++j)
      if (primaries[j] && *primaries[j] < *primaries[i] && length[j] + 1 > length[i]) {
        length[i] = length[j] + 1;
        previous[i] = j;
      }
    if (end == m || length[i] > length[end]) end = i;
  }
  std::vector<bool> flags(m, false);
  for (std::size_t at = end; at < m; at = previous[at]) flags[at] = true;
  return flags;
}

std::expected<std::uint32_t, TailoringError> insertion_primary(std::optional<std::uint32_t> current,
                                                               std::optional<std::uint32_t> first, std::uint32_t n,
                                                               std::size_t index) {
  if (!current && !first) return std::unexpected(TailoringError::unanchored_insertion());
  // The byte after the anchor's last significant one becomes 4, 6, 8 and so on for successive
  // insertions. It reaches 254 at n = 126; the next would not fit in a byte.
  const std::uint32_t s = 2 * n + 2;
  if (s > 255) return std::unexpected(TailoringError::primary_gap_exhausted(n));
  if (current) {
    const int length = significant_length(*current);
    // Needs a free byte after the significant ones, and a last byte that can be raised without
    // overflowing.
    if (length == 0 || length == 4 || byte_at(*current, length) == 0xFF)
      return std::unexpected(TailoringError::anchor_too_deep(index));
    // After 0x2A000000, the first two insertions get 0x2B040000 and 0x2B060000.
    return with_bytes(*current, length, byte_at(*current, length) + 1, s);
  }
  // No bucket has been kept yet, so the new primary goes below the first kept one: before
  // 0x2A000000 the first insertion is 0x29040000.
  const int length = significant_length(*first);
  if (length == 0 || length == 4 || byte_at(*first, length) < 4)
    return std::unexpected(TailoringError::anchor_too_deep(index));
  return with_bytes(*first, length, byte_at(*first, length) - 1, s);
}

AnchorWalk::AnchorWalk(std::vector<std::optional<std::uint32_t>> primaries)
    : primaries_(std::move(primaries)), kept_(ordered_subsequence(primaries_)) {
  for (std::size_t i = 0; i < kept_.size() && !first_; ++i)
    if (kept_[i]) first_ = primaries_[i];
}

// Call once per bucket in ascending order, since current_ and n_ carry over between calls. No
// value means that the bucket keeps its base elements; a bucket with an anchor outside the kept
// run gets a new primary like one without.
std::expected<std::optional<std::uint32_t>, TailoringError> AnchorWalk::step(std::size_t i) {
  if (kept_[i]) {
    current_ = primaries_[i];
    n_ = 0;
    return std::nullopt;
  }
  ++n_;
  std::expected<std::uint32_t, TailoringError> q = insertion_primary(current_, first_, n_, i);
  if (!q) return std::unexpected(std::move(q.error()));
  return *q;
}

std::expected<OrderedTable, TailoringError> build_ordered_table(const TextTailoring& tailoring, const BaseTable& base) {
  OrderedTable table;
  if (!tailoring.reorder.empty()) {
    std::expected<LeadBytePermutation, TailoringError> permutation = reorder_lead_bytes(base, tailoring.reorder);
    if (!permutation) return std::unexpected(std::move(permutation.error()));
    table.reorder = *permutation;
  }
  std::vector<std::optional<BucketAnchor>> anchors;
  std::vector<std::optional<std::uint32_t>> primaries;
  for (const std::vector<char32_t>& bucket : tailoring.buckets) {
    anchors.push_back(bucket_anchor(bucket, base));
    primaries.push_back(anchors.back() ? std::optional(anchors.back()->primary) : std::nullopt);
  }
  AnchorWalk walk(std::move(primaries));
  for (std::size_t i = 0; i < tailoring.buckets.size(); ++i) {
    const std::vector<char32_t>& bucket = tailoring.buckets[i];
    std::expected<std::optional<std::uint32_t>, TailoringError> q = walk.step(i);
    if (!q) return std::unexpected(std::move(q.error()));
    // Only buckets with a primary are kept, so anchors[i] holds a value here.
    if (!*q) {
      for (std::size_t k = 0; k < bucket.size(); ++k) table.elements[bucket[k]] = anchors[i]->elements[k];
      continue;
    }
    for (std::size_t k = 0; k < bucket.size(); ++k) {
      // Members of an inserted bucket share primary and secondary and can differ only in the
      // tertiary. Without one in the base, the first of several gets 0x85 and the others 0x05,
      // which puts it last when lower case comes first.
      const std::uint8_t fallback = k == 0 && bucket.size() > 1 ? 0x85 : 0x05;
      table.elements[bucket[k]] = make_element(**q, 0x0500, base_tertiary(base, bucket[k], fallback));
    }
  }
  // Runs after the insertions because their arithmetic works on unpermuted base primaries.
  if (table.reorder)
    for (auto& [cp, element] : table.elements) element = permuted(element, *table.reorder);
  return table;
}

}  // namespace nilvo::farnesk
