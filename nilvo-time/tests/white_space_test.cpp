/*
 * Checks the white-space trimming, ASCII case folding and lower-casing helpers of the text header.
 * The first two are tested with chosen edge cases, the third against ICU for each value from 0 to
 * 0x10FFFF.
 */
#include "nilvo-time/src/text/text.hpp"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include <string>

namespace nilvo::white_space_tests {

TEST(WhiteSpace, TrimsAtEitherEnd) {
  struct Case {
    std::string text, both, start, end;
  };
  // Each row gives the input, then the result of trimming both ends, the start alone and the end
  // alone; white space between characters stays.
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

// The caseless ranges answered without ICU must agree with it everywhere.
TEST(LowerCase, ChangesWhenLowercasedAgreesWithIcu) {
  std::size_t changing = 0;
  // Surrogates are included, since the loop counts plain numbers.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool icu = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED) != 0;
    ASSERT_EQ(changes_when_lowercased(c), icu) << std::hex << static_cast<std::uint32_t>(c);
    changing += icu ? 1 : 0;
  }
  // Keeps the agreement from being empty, as it would be if both sides answered false throughout.
  EXPECT_GT(changing, 1000u);
  EXPECT_FALSE(changes_when_lowercased(0xFFFFFFFF));
}

}  // namespace nilvo::white_space_tests
