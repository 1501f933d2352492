#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(MemoKeyText, PlainKeysOnly) {
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"Paris", true},       {"new_york", true},   {"a_", true},         {"_a", true},
      {"f(1a)", true},       {"x-_-y", true},      {"\xC3\xA9_", true},  // a Unicode letter is a word character
      {"\xD9\xA3_", true},   // an Arabic-Indic digit too
      {"", true},            {"(12", true},        {"f()", true},
      {"$1", false},         {"50%", false},       {"a&b", false},       {"x@y", false},
      {"((a))", false},      {"item(12)", false},  {"a(1)b", false},     {"_", false},
      {"a _", false},        {"a _b", true},       {"__", true},         {" _ ", false},
      {"a._.b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(memo_key_text(c.text), c.plain) << c.text;
}

}  // namespace
}  // namespace nilvo
