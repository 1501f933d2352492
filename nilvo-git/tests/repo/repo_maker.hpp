#pragma once

// Repositories made by the real git in a scratch directory, with fixed
// names, e-mails and dates so that object names are the same on every run.

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "nilvo-base/tests/support/needs.hpp"

#include <cstdlib>
#include <string>

namespace nilvo::testing {

class GitRepositoryTest : public ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    NILVO_NEED_TOOL("git", "git");
    ::setenv("GIT_AUTHOR_NAME", "Ann Author", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "ann@example.org", 1);
    ::setenv("GIT_COMMITTER_NAME", "Carl Committer", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "carl@example.org", 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("HOME", dir_.c_str(), 1);
  }

  // Runs the lines with `sh -e` in the scratch directory; fails the test on error.
  static void sh(const std::string& lines) {
    const std::string command = "sh -e -c '" + lines + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << lines;
  }

  // A commit at the given author/committer date ("2024-01-02T03:04:05+0530").
  static std::string commit(const std::string& message, const std::string& date) {
    return "GIT_AUTHOR_DATE=" + date + " GIT_COMMITTER_DATE=" + date + " git commit -q -m \"" + message + "\"; ";
  }

  // repo: main with two commits (src/lib.rs, README, then docs/a.txt), the
  // annotated tag v1.0 on the first, the lightweight tag light on the second,
  // and feature/x with a third commit on the first.
  static void make_fixture_repository() {
    sh("git init -q -b main repo; cd repo; mkdir src; printf \"fn main() {}\\n\" > src/lib.rs; "
       "printf \"read me\\n\" > README; git add .; " +
       commit("first", "2024-01-02T03:04:05+0530") +
       "GIT_COMMITTER_DATE=2024-01-02T03:04:05+0530 git tag -a v1.0 -m \"release\"; "
       "mkdir docs; printf \"a\\n\" > docs/a.txt; git add .; " +
       commit("second", "2024-01-03T00:00:00-0800") +
       "git tag light; git checkout -q -b feature/x HEAD~1; printf \"x\\n\" > x.txt; git add .; " +
       commit("third", "2024-01-04T00:00:00+0000") + "git checkout -q main");
  }
};

}  // namespace nilvo::testing
