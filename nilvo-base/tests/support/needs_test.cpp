#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nilvo::testing {
namespace {

TEST(Needs, AMissingToolIsNamedWithItsPackage) {
  EXPECT_EQ(missing_tool("sh", "dash"), std::nullopt);
  EXPECT_EQ(missing_tool("no-such-tool-93", "pkg-93"),
            "the tool 'no-such-tool-93' is missing: install the Debian package pkg-93 (scripts/deps.sh)");
}

TEST(Needs, OnlyCiTrueIsCi) {
  const char* was = std::getenv("CI");
  const std::string saved = was != nullptr ? was : "";
  for (const auto& [value, ci] : {std::pair{"true", true}, {"1", false}, {"TRUE", false}, {"", false}}) {
    ::setenv("CI", value, 1);
    EXPECT_EQ(under_ci(), ci) << value;
  }
  if (was != nullptr) {
    ::setenv("CI", saved.c_str(), 1);
  } else {
    ::unsetenv("CI");
  }
}

}  // namespace
}  // namespace nilvo::testing
