#include "nilvo-base/src/version.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

// The build takes the version from the VERSION file; the library must carry it unchanged.
TEST(Version, MatchesVersionFile) {
  std::ifstream in(NILVO_SOURCE_DIR "/VERSION");
  ASSERT_TRUE(in) << "VERSION file not found in the source tree";
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(nilvo::version(), line);
  EXPECT_EQ(nilvo::version(), "0.38.1");
}
