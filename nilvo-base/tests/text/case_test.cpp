#include <gtest/gtest.h>

#include "nilvo-time/src/text/text.hpp"

namespace nilvo {
namespace {

TEST(AsciiFoldEqual, FoldsAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"%2E%2e", "%2e%2E", true},  {"Content-Type", "content-type", true}, {"", "", true},
      {"inf", "infinity", false},  {"[", "{", false},  // 0x5B and 0x7B differ by the case bit, yet are no letters
      {"\xc3\x89", "\xc3\xa9", false},                   // É and é: only ASCII folds
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_fold_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii_fold_equal(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace nilvo
