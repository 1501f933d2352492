#include "nilvo-time/src/text/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo::white_space_tests {

TEST(WhiteSpace, TrimsAtEitherEnd) {
  struct Case {
    std::string text, both, start, end;
  };
  const Case cases[] = {
      {" \u00A0a b\u3000\n", "a b", "a b\u3000\n", " \u00A0a b"},
      {"", "", "", ""},
      {" \t ", "", "", ""},
      {"x\u2028", "x", "x\u2028", "x"},
      {"\U0001F600 ", "\U0001F600", "\U0001F600 ", "\U0001F600"},  // four-byte characters are text
      {"\x85 a", "\x85 a", "\x85 a", "\x85 a"},  // a stray continuation byte is no NEL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.both) << c.text;
    EXPECT_EQ(trim_white_space_start(c.text), c.start) << c.text;
    EXPECT_EQ(trim_white_space_end(c.text), c.end) << c.text;
  }
}

TEST(AsciiFold, FoldsOnlyAsciiLetters) {
  static_assert(ascii_fold_equal("Tag", "tAG"));
  EXPECT_FALSE(ascii_fold_equal("r\u00FCst", "R\u00DCST"));
  EXPECT_FALSE(ascii_fold_equal("ab", "abc"));
  EXPECT_TRUE(ascii_fold_equal("", ""));
}

}  // namespace nilvo::white_space_tests
