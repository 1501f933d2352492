/*
 * Prints each line draft_lines makes of the file RTF_PROBE names; without that variable it returns
 * before reading anything.
 */
#include "nilvo-text-rtf/tests/draft_lines.hpp"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <iostream>
TEST(Probe, Print) {
  const char* path = std::getenv("RTF_PROBE");
  if (!path) return;
  std::ifstream in(path, std::ios::binary); std::stringstream ss; ss << in.rdbuf();
  for (auto& line : nilvo::testing::draft_lines(ss.str())) std::cout << line << "\n";
}
