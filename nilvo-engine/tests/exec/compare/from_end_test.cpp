#include "nilvo-engine/src/exec/compare/compare.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(CompareTextFromEnd, LastCharactersFirst) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"ba", "ab", -1},
      {"a", "ba", -1},  // a suffix before the longer text
      {"ba", "a", 1},
      {"abc", "abc", 0},
      {"", "", 0},
      {"", "a", -1},
      {"xz", "x\xC3\xA9", -1},             // U+00E9 after z
      {"\xC3\xA9", "\xE4\xB8\x80", -1},    // by code point, not by the bytes' first difference
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBF", 1},
      {"ab\xC3\xA9", "b\xC3\xA9", 1},      // shared tail, then a against nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_text_from_end(c.a, c.b), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(compare_text_from_end(c.b, c.a), -c.order) << c.b << " / " << c.a;
  }
}

TEST(CompareTextFromEnd, BrokenBytesStillEndTheWalk) {
  // A stray continuation byte counts alone; the comparison stays antisymmetric.
  EXPECT_EQ(compare_text_from_end("a\x80", "a\x80"), 0);
  EXPECT_EQ(compare_text_from_end("\x80\x80\x80\x80\x80", "\x80"), 1);
  EXPECT_EQ(compare_text_from_end("a\x80", "b\x80"), -1);
}

}  // namespace
}  // namespace nilvo
