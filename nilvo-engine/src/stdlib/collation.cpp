#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <optional>
#include <string>

namespace nilvo {

namespace {

// No locale has collation tables yet: naming one is refused by name and the
// ordering goes on without it.
void record_missing_collation(std::string_view locale) {
  record_source_error("not yet supported: collation for locale " + json_quote(locale));
}

}  // namespace

int compare_texts_with(TextComparator comparator, std::string_view a, std::string_view b) {
  switch (comparator) {
    case TextComparator::codepoints_from_end:
      break;
  }
  return compare_text_from_end(a, b);
}

std::optional<TextComparator> lookup_collator(std::span<const CommandArg> args) {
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
  if (locale) record_missing_collation(*locale);
  if (atergo) return TextComparator::codepoints_from_end;
  return std::nullopt;
}

const Collator* default_collator() {
  if (std::optional<std::string> locale = read_locale(); locale && !locale->empty())
    record_missing_collation(*locale);
  return nullptr;
}

std::strong_ordering compare_with_collation(const Value& a, const Value& b, const UnitResolver& units,
                                            const Collator* collator) {
  (void)collator;  // never made yet: texts keep the byte order of the natural order
  return compare_values(a, b, units);
}

}  // namespace nilvo
