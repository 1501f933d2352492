#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/compare/compare.hpp"

namespace nilvo {

namespace {

constexpr std::uint8_t text_class = 4;

}  // namespace

int sort_key_order(const Collator* collator, const SortKey& a, const SortKey& b) {
  // A text keyed as text is the value's own text, so the collator reads the key:
  // only plain text against plain text is collated, as compare_with_collation does.
  if (collator != nullptr && a.cls == text_class && b.cls == text_class) {
    const int order = collator->compare(a.text, b.text);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  const std::strong_ordering order = compare_sort_keys(a, b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool frequency_pair_less(const std::pair<Value, std::uint64_t>& a, const std::pair<Value, std::uint64_t>& b,
                         const UnitResolver& units) {
  if (a.second != b.second) return a.second > b.second;
  return compare_values(a.first, b.first, units) < 0;
}

}  // namespace nilvo
