// The main of every package's test executable. A package's test files build
// into one executable; ctest runs it once per file with `--test-file=<path>`
// (the file's path under the package's tests/), so each file keeps its own
// ctest entry, its own working directory and its own parallel slot. Without
// the flag the executable runs every test of the package, and gtest's own
// flags work as usual.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool ends_with_path(std::string_view path, std::string_view tail) {
  if (path.size() < tail.size() || path.substr(path.size() - tail.size()) != tail) return false;
  return path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/';
}

// Every test defined in `file`, as a gtest filter; empty when there is none.
std::string filter_of_file(std::string_view file) {
  std::string filter;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      if (!ends_with_path(info.file(), file)) continue;
      if (!filter.empty()) filter += ':';
      filter.append(suite.name()).append(".").append(info.name());
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  constexpr std::string_view flag = "--test-file=";
  std::string_view file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, flag.size()) != flag) {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return 2;
    }
    file = arg.substr(flag.size());
  }
  if (!file.empty()) {
    if (std::string(GTEST_FLAG_GET(filter)) != "*") {
      std::fprintf(stderr, "--test-file and --gtest_filter do not combine; test names are unique per package\n");
      return 2;
    }
    const std::string filter = filter_of_file(file);
    if (filter.empty()) {
      std::fprintf(stderr, "no tests are defined in %.*s\n", static_cast<int>(file.size()), file.data());
      return 1;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
