// The main of every package's test executable. A package's test files build
// into one executable; ctest runs it once per file with `--test-file=<path>`
// (the file's path under the package's tests/), so each file keeps its own
// ctest entry, its own working directory and its own parallel slot. Without
// the flag the executable runs every test of the package, and gtest's own
// flags work as usual.
//
// Each run works in a temporary directory of its own, made under the one the
// run was given and set as TMPDIR (and gtest's TEST_TMPDIR) for the tests and
// the servers and tools they start, so two runs on one machine never meet in
// it; it is removed when the run ends, whatever the tests left in it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

std::string run_directory;
pid_t run_owner = 0;

// Runs after the tests' static servers are stopped (it is registered before
// any of them is made), so what they remove on stopping is gone by then. A
// forked child that exits leaves the directory to its parent.
void leave_run_directory() {
  if (::getpid() != run_owner) return;
  std::error_code failed;
  std::string left;
  for (std::filesystem::directory_iterator at(run_directory, failed), end; !failed && at != end; at.increment(failed)) {
    if (!left.empty()) left += ", ";
    left += at->path().filename().string();
  }
  if (!left.empty()) std::fprintf(stderr, "removing what the tests left in %s: %s\n", run_directory.c_str(), left.c_str());
  std::filesystem::remove_all(run_directory, failed);
}

// A fresh directory under the given TMPDIR (or /tmp) for this run; false when
// none can be made.
bool enter_run_directory() {
  const char* given = std::getenv("TMPDIR");
  std::string pattern = std::string(given != nullptr && *given != '\0' ? given : "/tmp") + "/nilvo-tests-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  // Servers that run as another user (PostgreSQL's) reach their folders in it.
  ::chmod(pattern.c_str(), 0755);
  run_directory = pattern;
  run_owner = ::getpid();
  ::setenv("TMPDIR", run_directory.c_str(), 1);
  ::setenv("TEST_TMPDIR", run_directory.c_str(), 1);
  std::atexit(leave_run_directory);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!enter_run_directory()) {
    std::perror("making the tests' temporary directory");
    return 1;
  }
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
