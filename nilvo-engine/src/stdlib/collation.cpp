#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "farnesk/src/collator/collator.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The sort key class of a text that reads as nothing else.
constexpr std::uint8_t plain_text_class = 4;

// A locale the registry resolves (to the root order or a tailoring) still has
// no collation table built in: it is refused by name rather than sorted in
// some other library's order.
void record_pending_collation(std::string_view locale) {
  record_source_error("not yet supported: collation for locale " + debug_quote(locale));
}

// The engine's callers allow approximate tailorings and keep the case order off.
std::expected<farnesk::TablesPending, farnesk::CollatorError> collator_for(std::string_view locale) {
  farnesk::CollatorOptions options = farnesk::collator_options(locale);
  options.allow_approximate = true;
  return farnesk::build_collator(std::move(options));
}

}  // namespace

int compare_texts_with(TextComparator comparator, std::string_view a, std::string_view b) {
  switch (comparator) {
    case TextComparator::codepoints_from_end:
      break;
  }
  return compare_text_from_end(a, b);
}

std::optional<TextComparator> lookup_collator(std::string_view command, std::span<const CommandArg> args) {
  bool atergo = false;
  std::optional<std::string> locale;
  for (const CommandArg& arg : args) {
    const Value* literal = literal_of(arg);
    if (literal == nullptr) continue;
    if (literal->is(ValueTag::Text) && literal->as_text() == "atergo") {
      atergo = true;
      continue;
    }
    if (!locale) {
      std::string word;
      display_value(*literal, word);
      locale = std::move(word);
    }
  }
  if (locale) {
    if (collator_for(*locale)) {
      record_pending_collation(*locale);
    } else {
      std::string message(command);
      message += ": no collation for locale ";
      append_debug_quote(message, *locale);
      record_source_error(message);
    }
  }
  if (atergo) return TextComparator::codepoints_from_end;
  return std::nullopt;
}

const Collator* default_collator() {
  std::optional<std::string> locale = read_locale();
  if (!locale || locale->empty()) return nullptr;
  // A locale without a collation falls back to the root order, and the root
  // order waits for the tables as every tailoring does: whatever the registry
  // answers, the run locale is refused by name.
  record_pending_collation(*locale);
  return nullptr;
}

Collator::~Collator() = default;

std::strong_ordering compare_with_collation(const Value& a, const Value& b, const UnitResolver& units,
                                            const Collator* collator) {
  // Only plain text against plain text is collated: a text that reads as a
  // number, a quantity or a time keeps its place in the natural order.
  if (collator != nullptr && a.is(ValueTag::Text) && b.is(ValueTag::Text) &&
      value_sort_key(a, units).cls == plain_text_class && value_sort_key(b, units).cls == plain_text_class)
    return collator->compare(a.as_text(), b.as_text()) <=> 0;
  return compare_values(a, b, units);
}

std::vector<std::pair<std::size_t, Value>> sort_values(const Call& call, std::vector<Value> values,
                                                       const UnitResolver& units) {
  // The comparator is chosen once, also for values too few to sort.
  const std::optional<TextComparator> comparator = lookup_collator(call.name, call.args);
  const Collator* collator = comparator ? nullptr : default_collator();
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::pair<std::size_t, Value>> sorted;
  sorted.reserve(values.size());
  const auto take_in_order = [&](auto pairs, const auto& less) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(pairs[a], pairs[b]); });
    for (std::size_t i : order) sorted.emplace_back(i, std::move(pairs[i].second));
  };
  if (comparator) {
    take_in_order(sort_text_pairs(std::move(values)),
                  [&](const auto& a, const auto& b) { return sort_text_pair_less(*comparator, a, b); });
  } else {
    take_in_order(sort_key_pairs(std::move(values), units),
                  [&](const auto& a, const auto& b) { return sort_key_pair_less(collator, a, b); });
  }
  return sorted;
}

}  // namespace nilvo
