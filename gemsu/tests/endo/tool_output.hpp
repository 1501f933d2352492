#pragma once

// The standard output of a command the tests run (fixture writers and
// peers); a failing command fails the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace nilvo::gemsu::test {

inline std::string run_tool(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

// A sample of gemsu/tests/endo/data, checked well-formed by xmllint first.
inline std::string well_formed_sample(const std::string& name) {
  const std::string path = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/" + name;
  EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << name << " is well-formed";
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace nilvo::gemsu::test
