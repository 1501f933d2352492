/*
 * Calls parser helpers directly, with no lexing and no parser state: the locale check for sort,
 * the test for reserved mark names, and the ready-made positional selection error. The locale
 * check takes a Value and gives either success or a QueryError, whose kind, message and absent
 * position are pinned. Each test builds its own input, so they can run in any order.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using nilvo::Value;

TEST(SortLocale, AcceptsLocaleIdentifiers) {
  for (std::string_view text : {"ru-RU", "de-DE", "zh-Hant", "sr-Latn-RS", "en-US-x-twain", "en", "abcdefgh",
                                "de-1996", "ZH-hant"}) {
    auto result = nilvo::check_sort_locale(Value::text(std::string(text)));
    EXPECT_TRUE(result.has_value()) << text << ": " << result.error();
  }
}

// The edges are exact: eight letters pass above while nine fail here, a stray hyphen fails at
// either end or doubled, and a trailing space is not trimmed.
TEST(SortLocale, RefusesOtherTextsNamingThem) {
  for (std::string_view text : {"r", "ru-", "-RU", "ru--RU", "1a-RU", "ru-RU-toolongsubtag", "", "-", "abcdefghi",
                                "ru_RU", "ru RU", "de-DE ", "ру-RU", "atergo-"}) {
    auto result = nilvo::check_sort_locale(Value::text(std::string(text)));
    // ASSERT, since error() below may be read only when no value is held.
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().kind, nilvo::QueryErrorKind::Parse);
    EXPECT_EQ(result.error().at, std::nullopt);
    EXPECT_EQ(result.error().display(), "parse error: sort: '" + std::string(text) +
                                            "' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
  }
}

TEST(SortLocale, ReadsTheDisplayTextOfOtherValues) {
  // A literal that is not a text is judged by how it prints.
  auto number = nilvo::check_sort_locale(Value::integer(12));
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(number.error().message, "sort: '12' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
  EXPECT_TRUE(nilvo::check_sort_locale(Value::boolean(true)).has_value());  // prints as the letters "true"
  auto null = nilvo::check_sort_locale(Value::null());
  ASSERT_FALSE(null.has_value());
  EXPECT_EQ(null.error().message, "sort: '' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
}

// At least one digit must follow the single underscore, and nothing else may.
TEST(ReservedMarkName, IsUnderscoreAndDigits) {
  for (std::string_view yes : {"_1", "_42", "_007"}) EXPECT_TRUE(nilvo::is_reserved_mark_name(yes)) << yes;
  for (std::string_view no : {"_", "_a", "a1", "", "_1a", "__1", "1"}) EXPECT_FALSE(nilvo::is_reserved_mark_name(no)) << no;
}

TEST(PositionalSelection, IsAParseErrorWithoutPosition) {
  nilvo::QueryError error = nilvo::positional_selection_error();
  EXPECT_EQ(error.display(),
            "parse error: positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' "
            "filters per capsa)");
  EXPECT_EQ(error.at, std::nullopt);
}

}  // namespace
