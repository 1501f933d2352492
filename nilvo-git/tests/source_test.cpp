// The git source over repositories the real git makes: opening, the node
// tree, names under commits, commit records, pieces that are not UTF-8, paths.

#include "nilvo-git/src/adapter/adapter.hpp"
#include "nilvo-git/src/runner/runner.hpp"

#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-git/tests/repo/repo_maker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nilvo {
namespace {

// The helpers turn node ids into plain strings, so a failed comparison prints labels or paths
// instead of numbers, and take expected object names from git itself.
class GitSource : public testing::GitRepositoryTest {
 protected:
  // A refused open is recorded as a failure and comes back as null, so a test has to assert the
  // pointer before it uses it.
  static std::shared_ptr<const GitAdapter> open(const std::string& dir) {
    auto opened = GitAdapter::open(dir, DecodeOptions{});
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static std::vector<std::string> labels(const GitAdapter& source, const std::vector<NodeId>& ids) {
    std::vector<std::string> out;
    for (const NodeId id : ids) out.push_back(source.name(id).value_or("<none>"));
    return out;
  }
  static std::vector<std::string> paths(const GitAdapter& source, const std::vector<NodeId>& ids) {
    std::vector<std::string> out;
    for (const NodeId id : ids) out.push_back(source.node_path(id));
    return out;
  }
  // Asks rev-parse directly, past the adapter, so the expected value does not depend on the code
  // under test. It looks only in the directory "repo" and gives "" when git fails.
  static std::string head_of(const std::string& revision) {
    auto oid = run_git("repo", {"rev-parse", revision});
    return oid ? std::string(trim_white_space(*oid)) : "";
  }
};

TEST_F(GitSource, OpeningChecksTheDirectoryWithOneRun) {
  ::mkdir("plain", 0755);
  // The directory exists but holds no repository, so the message is git's own refusal behind the
  // "git: " prefix.
  auto refused = GitAdapter::open("plain", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "git: fatal: not a git repository (or any of the parent directories): .git");
  make_fixture_repository();
  // The counter is read on both sides of open, so the difference is exactly the children that open
  // launched.
  const std::uint64_t before = child_launch_count();
  ASSERT_TRUE(open("repo"));
  EXPECT_EQ(child_launch_count(), before + 1);

  // The value is copied into a string first, because the setenv that follows may invalidate the
  // pointer getenv returned.
  const std::string path = ::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  // PATH is broken for this one call and restored before the asserts: a failing ASSERT leaves the
  // test at once and would otherwise leave later tests in the process without git.
  auto missing = GitAdapter::open("repo", {});
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "git: running git: No such file or directory");
  EXPECT_EQ(missing.error().cause(), nullptr);
}

TEST_F(GitSource, TheTreeOfGroupsRefsCommitsAndEntries) {
  make_fixture_repository();
  auto source = open("repo");
  ASSERT_TRUE(source);
  const std::vector<NodeId> top = source->children(0);
  // HEAD comes after the three groups, which is why the tests reach it as index 3 of the root's
  // children.
  EXPECT_EQ(labels(*source, top), (std::vector<std::string>{"branches", "tags", "commits", "HEAD"}));
  EXPECT_EQ(labels(*source, source->children(GitAdapter::branches_group)),
            (std::vector<std::string>{"feature/x", "main"}));
  // A slash in a branch name does not make a level of its own: feature/x is one node directly
  // under branches.
  EXPECT_EQ(paths(*source, source->children(GitAdapter::branches_group)),
            (std::vector<std::string>{"/branches/feature/x", "/branches/main"}));
  const std::vector<NodeId> tags = source->children(GitAdapter::tags_group);
  // The light tag sorts before v1.0, so tags[1] below is the annotated one.
  EXPECT_EQ(labels(*source, tags), (std::vector<std::string>{"light", "v1.0"}));
  // The annotated tag targets its commit, so its children are that commit's tree.
  EXPECT_EQ(source->oid_of(tags[1]), head_of("main~1"));
  // The first commit has no docs directory. Its presence here would mean that the tree of main had
  // been listed instead.
  EXPECT_EQ(labels(*source, source->children(tags[1])), (std::vector<std::string>{"README", "src"}));
  const NodeId head = top[3];
  EXPECT_EQ(source->oid_of(head), head_of("main"));
  const std::vector<NodeId> entries = source->children(head);
  // Names sort by byte, capitals first, so entries[0] is the file README and entries[2] the
  // directory src.
  EXPECT_EQ(labels(*source, entries), (std::vector<std::string>{"README", "docs", "src"}));
  EXPECT_TRUE(source->children(entries[0]).empty());  // a file
  const std::vector<NodeId> src = source->children(entries[2]);
  // The path follows the nodes walked, so the file lies under /HEAD and not under the commit that
  // HEAD names.
  EXPECT_EQ(paths(*source, src), std::vector<std::string>{"/HEAD/src/lib.rs"});
  EXPECT_EQ(source->parent(src[0]), entries[2]);

  const std::vector<NodeId> commits = source->children(GitAdapter::commits_group);
  // Both branches contain the first commit, yet it is listed once: first, second and third make
  // three.
  ASSERT_EQ(commits.size(), 3u);
  for (const NodeId commit : commits) {
    // The name is the full object name, while the path shortens it to seven digits.
    EXPECT_EQ(source->name(commit)->size(), 40u);
    EXPECT_EQ(source->node_path(commit), "/commits/" + source->name(commit)->substr(0, 7));
    EXPECT_EQ(source->parent(commit), GitAdapter::commits_group);
  }
  // Listing filled the records: no further run for a record or a second listing.
  const std::uint64_t before = child_launch_count();
  EXPECT_EQ(source->commit_record(*source->name(commits[0]))->committer, "Carl Committer");
  EXPECT_EQ(source->children(GitAdapter::commits_group), commits);
  EXPECT_EQ(source->children(head), entries);
  EXPECT_EQ(child_launch_count(), before);

  // Ids never issued, and the root.
  EXPECT_EQ(source->name(0), std::nullopt);
  EXPECT_EQ(source->parent(0), std::nullopt);
  EXPECT_EQ(source->node_path(0), "/");
  // Ids count up from 0, so node_count() + 5 lies past the last one issued. Such an id must give
  // empty answers and never index the node store.
  const NodeId stale = static_cast<NodeId>(source->node_count() + 5);
  EXPECT_TRUE(source->children(stale).empty());
  EXPECT_EQ(source->name(stale), std::nullopt);
  EXPECT_EQ(source->parent(stale), std::nullopt);
  EXPECT_TRUE(source->children_named(stale, "x").empty());
}

TEST_F(GitSource, AnEmptyRepositoryAndAGitlinkEntry) {
  sh("git init -q -b main empty");
  auto empty = open("empty");
  ASSERT_TRUE(empty);
  // With no commit there is nothing for HEAD to name, so the fourth entry is absent.
  EXPECT_EQ(labels(*empty, empty->children(0)), (std::vector<std::string>{"branches", "tags", "commits"}));
  EXPECT_TRUE(empty->children(GitAdapter::commits_group).empty());
  take_notices();

  // Mode 160000 enters a gitlink straight into the index. The commit it names need not exist here,
  // so no real submodule has to be set up.
  sh("git init -q -b main sub; cd sub; printf x > f; git add f; " + commit("one", "2024-01-02T00:00:00+0000") +
     "git update-index --add --cacheinfo 160000,0123456789012345678901234567890123456789,vendor; " +
     commit("gitlink", "2024-01-02T00:00:00+0000"));
  auto sub = open("sub");
  ASSERT_TRUE(sub);
  const std::vector<NodeId> entries = sub->children(sub->children(0)[3]);
  EXPECT_EQ(labels(*sub, entries), (std::vector<std::string>{"f", "vendor"}));
  // The entry's object belongs to another repository, so its type is commit and it has no children
  // to list.
  EXPECT_EQ(sub->node(entries[1])->type, "commit");
  EXPECT_TRUE(sub->children(entries[1]).empty());
}

TEST_F(GitSource, HeadAndItsRecordComeInOneRunOrFromRevParse) {
  make_fixture_repository();
  // A file named HEAD makes the name ambiguous to log, not to rev-parse: HEAD is still shown.
  sh("cp -r repo ambiguous; cd ambiguous; printf x > HEAD");
  // The run counts are 1 for the listing and 0 for the record in repo, against 2 and 1 in
  // ambiguous, where the failed log leaves only the object name from rev-parse.
  for (const std::string dir : {"repo", "ambiguous"}) {
    auto source = open(dir);
    ASSERT_TRUE(source);
    // Read after open, so the run that open itself makes is not counted.
    const std::uint64_t before = child_launch_count();
    const std::vector<NodeId> top = source->children(0);
    ASSERT_EQ(top.size(), 4u) << dir;
    const std::string head = *source->oid_of(top[3]);
    const std::uint64_t listed = child_launch_count() - before;
    EXPECT_EQ(listed, dir == "repo" ? 1u : 2u) << dir;
    // The record kept on the way is the one its own run reads.
    const std::optional<CommitRecord> kept = source->commit_record(head, true);
    EXPECT_EQ(child_launch_count() - before, listed + (dir == "repo" ? 0u : 1u)) << dir;
    EXPECT_EQ(head, std::string(trim_white_space(*run_git(dir, {"rev-parse", "HEAD"})))) << dir;
    // A second adapter has listed nothing and must read the record in a run of its own. Equality
    // then shows that both ways of reading give the same record.
    auto fresh = open(dir);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(kept) << dir;
    EXPECT_EQ(kept, fresh->commit_record(head, true)) << dir;
    EXPECT_EQ(kept->subject, "second") << dir;
  }
}

TEST_F(GitSource, NamesUnderCommitsResolveToOneNode) {
  make_fixture_repository();
  auto source = open("repo");
  ASSERT_TRUE(source);
  const std::string first = head_of("main~1");
  const std::vector<NodeId> by_full = source->children_named(GitAdapter::commits_group, first);
  ASSERT_EQ(by_full.size(), 1u);
  EXPECT_EQ(source->name(by_full[0]), first);
  // Both branches grow from the first commit, so main~1 and feature/x~1 name it as well as the tag
  // and the short name do. Comparing ids, not labels, shows that no second node was made.
  for (const std::string name : {first.substr(0, 7), std::string("v1.0"), std::string("main~1"),
                                 std::string("feature/x~1")})
    EXPECT_EQ(source->children_named(GitAdapter::commits_group, name), by_full) << name;
  take_notices();
  // A name that does not resolve is an ordinary miss: the result is empty and no notice is left,
  // unlike a listing that fails.
  EXPECT_TRUE(source->children_named(GitAdapter::commits_group, "nosuch").empty());
  EXPECT_TRUE(take_notices().empty());
  // A name that reads as an option never reaches git.
  const std::uint64_t before = child_launch_count();
  for (const std::string name : {"-n", "--all", "--output=/tmp/x"})
    EXPECT_TRUE(source->children_named(GitAdapter::commits_group, name).empty()) << name;
  EXPECT_EQ(child_launch_count(), before);

  // A commit outside every ref, reached by name, is a child of commits once.
  sh("cd repo; git checkout -q --detach main; printf y > y; git add y; " +
     commit("loose", "2024-01-05T00:00:00+0000") + "git checkout -q main");
  // The commit was made on a detached HEAD and then left, so the reflog's previous position of
  // HEAD is the only handle on it.
  const std::string loose = head_of("HEAD@{1}");
  // head_of gives "" on failure, so the length check stops the test before an empty name is looked
  // up.
  ASSERT_EQ(loose.size(), 40u);
  const std::vector<NodeId> found = source->children_named(GitAdapter::commits_group, loose);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(source->parent(found[0]), GitAdapter::commits_group);
  // The nine-digit name must lead to the node already made for the full one, so the count may not
  // grow.
  const std::size_t count = source->node_count();
  EXPECT_EQ(source->children_named(GitAdapter::commits_group, loose.substr(0, 9)), found);
  EXPECT_EQ(source->node_count(), count);
  // Other nodes match their children's labels byte for byte.
  EXPECT_EQ(labels(*source, source->children_named(GitAdapter::branches_group, "feature/x")),
            std::vector<std::string>{"feature/x"});
  EXPECT_TRUE(source->children_named(GitAdapter::branches_group, "Feature/x").empty());
}

TEST_F(GitSource, CommitRecordsFromText) {
  using namespace std::string_literals;
  // The eight fields are author, e-mail, time, committer, subject, message, tree and parents,
  // split by NUL. The literal is broken before 1700000000 because "\01" would be read as one octal
  // escape, and the s suffix keeps the text past the first NUL.
  const std::string eight = "Ann\0ann@x\0" "1700000000\0Carl\0subj\0subj\n\nbody  \n\0tree1\0p1 p2"s;
  auto record = parse_commit_record(eight);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->author, "Ann");
  EXPECT_EQ(record->email, "ann@x");
  EXPECT_EQ(record->time, 1700000000);
  EXPECT_EQ(record->committer, "Carl");
  // White space at the end of the message is trimmed, while the blank line inside it stays.
  EXPECT_EQ(record->message, "subj\n\nbody");
  EXPECT_EQ(record->tree, "tree1");
  EXPECT_EQ(record->parents, (std::vector<std::string>{"p1", "p2"}));
  // The zone is an optional ninth field, and without it there is no offset.
  EXPECT_EQ(record->offset, std::nullopt);
  // Offsets are signed minutes: +0530 is 5 * 60 + 30 = 330 and -0800 is -480. A zone without four
  // digits gives none, and newlines after it are ignored.
  const std::pair<std::string, std::optional<std::int16_t>> zones[] = {
      {"2024-01-02 03:04:05 +0530", 330}, {"2024-01-02 03:04:05 -0800", -480}, {"+05", std::nullopt},
      {"x +0000\n\n", 0},                 {"garbage", std::nullopt},
  };
  for (const auto& [zone, offset] : zones) {
    const std::string nine = eight + std::string(1, '\0') + zone;
    EXPECT_EQ(parse_commit_record(nine)->offset, offset) << zone;
  }
  // Text that is not a number counts as 0 and does not refuse the record. A leading plus sign is
  // accepted.
  const std::pair<std::string, std::int64_t> times[] = {{"abc", 0}, {"+12", 12}, {"-5", -5}, {"", 0}};
  for (const auto& [time, expected] : times) {
    // The closing NUL supplies an empty eighth field, a commit without parents, so only the time
    // varies.
    const std::string text = "a\0b\0"s + time + "\0c\0s\0m\0t\0"s;
    EXPECT_EQ(parse_commit_record(text)->time, expected) << time;
  }
  // Seven fields are one too few. In the next line the eighth holds only newlines, and that is
  // enough.
  EXPECT_EQ(parse_commit_record("a\0b\0c\0d\0e\0f\0g"s), std::nullopt);
  EXPECT_TRUE(parse_commit_record("a\0b\0c\0d\0e\0f\0g\0\n\n"s));

  make_fixture_repository();
  auto source = open("repo");
  ASSERT_TRUE(source);
  const std::optional<CommitRecord> first = source->commit_record(head_of("main~1"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->author, "Ann Author");
  EXPECT_EQ(first->subject, "first");
  // The fixture dates this commit +0530, so the offset also survives the way through git.
  EXPECT_EQ(first->offset, 330);
  EXPECT_TRUE(first->parents.empty());
  EXPECT_EQ(source->commit_record(head_of("main"))->parents, std::vector<std::string>{head_of("main~1")});
  EXPECT_EQ(source->commit_record("0000000000000000000000000000000000000000"), std::nullopt);
}

TEST_F(GitSource, APieceThatIsNotUtf8IsSkippedAlone) {
  // The byte 0377 never occurs in UTF-8. The entry goes into the index by blob name, so no file
  // with that name has to exist on disk. The lines use double quotes only, because sh() wraps them
  // in single quotes.
  sh("git init -q -b main bad; cd bad; printf ok > ok.txt; git add ok.txt; "
     "blob=$(printf odd | git hash-object -w --stdin); "
     "git update-index --add --cacheinfo 100644,$blob,\"$(printf \"\\377name\")\"; " +
     commit("good", "2024-01-02T00:00:00+0000") + "printf more > more.txt; git add more.txt; " +
     "GIT_AUTHOR_DATE=2024-01-03T00:00:00+0000 GIT_COMMITTER_DATE=2024-01-03T00:00:00+0000 "
     "git -c i18n.commitEncoding=ISO-8859-1 commit -q -m \"$(printf \"caf\\351\")\"");
  auto source = open("bad");
  ASSERT_TRUE(source);
  // Clears what opening may have left, so the comparison below sees the notices of this listing
  // alone.
  take_notices();
  const std::vector<NodeId> first = source->children(source->children_named(GitAdapter::commits_group, "HEAD~1")[0]);
  // Only the unreadable entry is dropped, and its neighbour in the same tree stays.
  EXPECT_EQ(labels(*source, first), std::vector<std::string>{"ok.txt"});
  EXPECT_EQ(take_notices(), std::vector<std::string>{"git: skipped an entry that is not UTF-8 in ls-tree"});
  // Both commits listed: git re-encodes the latin-1 message into UTF-8.
  EXPECT_EQ(source->children(GitAdapter::commits_group).size(), 2u);
}

TEST_F(GitSource, AFailedListingIsEmptyAndNoted) {
  make_fixture_repository();
  auto source = open("repo");
  ASSERT_TRUE(source);
  // The repository goes away under the mount: the listing fails, stays empty, and says why.
  sh("rm -rf repo/.git");
  // The branches have not been listed yet, so the call below has to ask git and cannot answer from
  // a held listing.
  take_notices();
  EXPECT_TRUE(source->children(GitAdapter::branches_group).empty());
  const std::vector<std::string> notices = take_notices();
  ASSERT_EQ(notices.size(), 1u);
  // The notice names the git command that failed and then quotes git. Only the start is compared,
  // which leaves the rest of git's wording open.
  EXPECT_TRUE(notices[0].starts_with("git: for-each-ref: git: fatal: not a git repository")) << notices[0];
}

}  // namespace
}  // namespace nilvo
