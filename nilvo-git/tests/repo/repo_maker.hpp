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

  // history: A (root, +0530) with src/lib.rs, src2/x, README, big (1234
  // bytes), empty, latin (byte 0xFF) and a gitlink vendor; tags t1 (annotated)
  // and t2 on A; B on main (-0800) changing src/lib.rs; C on side from A; the
  // merge M of side into main.
  static void make_history_repository() {
    sh("git init -q -b main history; cd history; mkdir src src2; printf \"fn a() {}\\n\" > src/lib.rs; "
       "printf x > src2/x; printf hello > README; head -c 1234 /dev/zero | tr \"\\0\" b > big; : > empty; "
       "printf \"caf\\351\" > latin; git add .; "
       "git update-index --add --cacheinfo 160000,0123456789012345678901234567890123456789,vendor; " +
       commit("A", "2024-01-02T03:04:05+0530") +
       "GIT_COMMITTER_DATE=2024-01-02T03:04:05+0530 git tag -a t1 -m one; git tag t2; "
       "printf \"fn b() {}\\n\" > src/lib.rs; git add src/lib.rs; " +
       commit("B", "2024-01-03T00:00:00-0800") + "git checkout -q -b side HEAD~1; printf c > c.txt; git add c.txt; " +
       commit("C", "2024-01-04T00:00:00+0000") + "git checkout -q main; "
       "GIT_AUTHOR_DATE=2024-01-05T00:00:00+0000 GIT_COMMITTER_DATE=2024-01-05T00:00:00+0000 "
       "git merge -q --no-ff -m M side");
  }
};

}  // namespace nilvo::testing
