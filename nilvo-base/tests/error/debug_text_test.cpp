#include "nilvo-base/src/error/error.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
  std::string_view text;
  std::string_view quoted;
};

TEST(DebugQuote, EscapesWhatTheDebugFormEscapes) {
  using namespace std::string_view_literals;
  const QuoteCase cases[] = {
      {"", R"("")"},
      {" klingon ", R"(" klingon ")"},
      {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
      {"\t\r\0"sv, R"("\t\r\0")"},
      {"it's", R"("it's")"},  // a single quote stays as it is inside double quotes
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
      {"a\u00a0b", R"("a\u{a0}b")"},         // no-break space: a separator other than the space
      {"e\u0301", R"("e\u{301}")"},          // grapheme extender
      {"\u200b\u2028\ue000", R"("\u{200b}\u{2028}\u{e000}")"},
      {"\u0378", R"("\u{378}")"},            // unassigned
      {"\xff" "A\xe2\x82", R"("\xffA\xe2\x82")"},  // bytes outside UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nilvo::debug_quote(c.text), c.quoted) << "for " << c.quoted;
  }
}

TEST(DebugQuote, AppendsToExistingText) {
  std::string out = "label ";
  nilvo::append_debug_quote(out, "x\"");
  EXPECT_EQ(out, R"(label "x\"")");
}

}  // namespace
