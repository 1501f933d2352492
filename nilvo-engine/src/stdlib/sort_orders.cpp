#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/compare/compare.hpp"

namespace nilvo {

namespace {

constexpr std::uint8_t text_class = 4;

}  // namespace

bool sort_key_pair_less(const Collator* collator, const std::pair<SortKey, Value>& a,
                        const std::pair<SortKey, Value>& b) {
  // The keys are at hand: the collator is asked directly, as compare_with_collation would.
  if (collator != nullptr && a.first.cls == text_class && b.first.cls == text_class && a.second.is(ValueTag::Text) &&
      b.second.is(ValueTag::Text))
    return collator->compare(a.second.as_text(), b.second.as_text()) < 0;
  return compare_sort_keys(a.first, b.first) < 0;
}

bool sort_text_pair_less(TextComparator comparator, const std::pair<std::string, Value>& a,
                         const std::pair<std::string, Value>& b) {
  return compare_texts_with(comparator, a.first, b.first) < 0;
}

bool frequency_pair_less(const std::pair<Value, std::uint64_t>& a, const std::pair<Value, std::uint64_t>& b,
                         const UnitResolver& units) {
  if (a.second != b.second) return a.second > b.second;
  return compare_values(a.first, b.first, units) < 0;
}

}  // namespace nilvo
