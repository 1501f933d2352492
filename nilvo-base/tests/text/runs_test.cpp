#include <gtest/gtest.h>

#include "nilvo-base/src/text/text.hpp"

#include <string>
#include <utility>

namespace nilvo {
namespace {

TEST(TextRuns, NormalizeTextRun) {
  const std::pair<std::string, std::string> cases[] = {
      {"\u00A0a\tb\n", "a b"}, {"", ""}, {" \u3000 ", ""}, {"a\u2028\u2029b  c", "a b c"}, {"x", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_text_run(in), out) << in;
}

}  // namespace
}  // namespace nilvo
