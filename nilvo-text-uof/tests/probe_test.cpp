#include "nilvo-text-uof/src/probe/probe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

TEST(UofProbe, TheRootNamedWithinTheFirst4096Bytes) {
  const std::string pad(4092, ' ');
  const std::pair<std::string, bool> cases[] = {
      {"<?xml version=\"1.0\"?><UOF>", true},
      {"<?xml version=\"1.0\"?><uof:UOF xmlns:uof=\"http://schemas.uof.org/cn/2003/uof\">", true},
      {pad + "<UOF", true},        // ends exactly at byte 4096
      {pad + " <UOF", false},      // its last byte is the 4097th
      {"<uof>", false},            // the name is compared exactly
      {"<?xml version=\"1.0\"?><office:document/>", false},
      {"", false},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(looks_like_uof(bytes), expected) << bytes.substr(0, 60);
}

}  // namespace
}  // namespace nilvo
