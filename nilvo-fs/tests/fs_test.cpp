/*
 * Checks glob matching, the rules of one ignore file, the walk and the adapter's answers against
 * real files in a temporary directory. The FsTest tests write files first and walk afterwards,
 * because the tree does not follow later changes; then they find ids by path with node() and ask
 * the adapter. Attributes, text and link targets come from the disk at the moment of the question,
 * so the files have to stay until the checks are done. Two tests run the git command and need it
 * installed.
 */
#include "nilvo-fs/src/node/node.hpp"
#include "nilvo-fs/src/walk/walk.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nilvo {
namespace {

namespace fs = std::filesystem;

// Values compare through their JSON form; none shows as "none".
std::string shown(const std::optional<Value>& value) { return value ? value_to_json(*value) : "none"; }
std::string shown(const Value& value) { return value_to_json(value); }

TEST(IgnoreGlob, MatchesLikeGitignore) {
  struct Case {
    const char* glob;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*.log", "a.log", true},        {"*.log", "dir/a.log", false},  {"a?c", "abc", true},
      {"a?c", "a/c", false},           {"a/**/b", "a/b", true},        {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "ab", false},         {"**/x", "x", true},            {"**/x", "p/q/x", true},
      {"d/**", "d/e/f", true},         {"a**b", "axxb", true},         {"a**b", "a/b", false},
      {"\\#x", "#x", true},            {"[a-c]x", "bx", true},         {"[!a-c]x", "bx", false},
      {"[!a-c]x", "dx", true},         {"[]]", "]", true},             {"\\*", "*", true},
      {"\\*", "a", false},             {"*", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ignore_glob_matches(c.glob, c.text), c.matches) << c.glob << " " << c.text;
  // A pattern of many stars stays linear: no backtracking blow-up.
  EXPECT_FALSE(ignore_glob_matches(std::string(200, '*') + "b", std::string(5000, 'a')));
  EXPECT_FALSE(ignore_glob_matches("[ab", "a"));  // no valid pattern
}

TEST(IgnoreRules, LastLineDecidesAndBrokenLinesAreSkipped) {
  const IgnoreRules rules("# comment\n*.log\n!keep.log\ntmp/\n/build\n[broken\nends\\ \ntrail   \n");
  EXPECT_EQ(rules.decide("a.log", false), true);
  EXPECT_EQ(rules.decide("x/a.log", false), true);
  // Both log lines match; the later "!" line answers false, which means re-included and not merely
  // unmatched.
  EXPECT_EQ(rules.decide("keep.log", false), false);
  EXPECT_EQ(rules.decide("tmp", true), true);
  EXPECT_EQ(rules.decide("tmp", false), std::nullopt);
  EXPECT_EQ(rules.decide("build", true), true);
  // "/build" is compared with the whole relative path, and "x/build" differs.
  EXPECT_EQ(rules.decide("x/build", true), std::nullopt);
  EXPECT_EQ(rules.decide("[broken", false), std::nullopt);
  EXPECT_EQ(rules.decide("ends ", false), true);
  EXPECT_EQ(rules.decide("trail", false), true);
  EXPECT_EQ(rules.decide("other", false), std::nullopt);
}

// Each test walks a fresh directory, with the home and the XDG config pointed
// inside it so that the machine's own git excludes never apply.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep tests that run at the same time apart.
    base_ = fs::temp_directory_path() / ("nilvo-fs-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "home");
    fs::create_directories(base_ / "t");
    // The walk reports canonical paths, so expected paths must start from one as well; the
    // directory has to exist before it can be resolved.
    base_ = fs::canonical(base_);
    // The walk root lies one level down, which leaves room beside and above it for the home,
    // ignore files and link targets that are not walked.
    root_ = base_ / "t";
    keep_env("HOME", (base_ / "home").string());
    keep_env("XDG_CONFIG_HOME", (base_ / "home" / "config").string());
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    fs::remove_all(base_);
  }
  void keep_env(const std::string& name, const std::string& value) {
    // Read and copied before setenv, which may invalidate the old pointer.
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  static void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::shared_ptr<const FsAdapter> walk(bool hidden = false, bool respect = true) const {
    auto tree = fs_walk(root_.string(), hidden, respect);
    // ASSERT cannot be used in a function that returns a value, so a failed walk is noted here and
    // a null pointer goes back to the test.
    EXPECT_TRUE(tree.has_value());
    return tree ? *tree : nullptr;
  }
  // Every node's path below the root, in id order.
  std::vector<std::string> listed(const FsAdapter& tree) const {
    std::vector<std::string> out;
    for (NodeId id = 1; id < tree.arena().size(); ++id)
      out.push_back(fs_node_path(tree, id).substr(root_.string().size() + 1));
    return out;
  }
  NodeId node(const FsAdapter& tree, const std::string& relative) const {
    // A path that is not in the tree gives an id that is no node, so the adapter answers none or
    // empty for it.
    return tree.arena().node_of_path((root_ / relative).string()).value_or(~NodeId{0});
  }

  fs::path base_;
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FsTest, EmptyLinkedAndHiddenRoots) {
  auto empty = walk();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->arena().size(), 1u);
  EXPECT_TRUE(empty->children(0).empty());
  EXPECT_EQ(empty->name(0), std::nullopt);
  EXPECT_EQ(empty->parent(0), std::nullopt);
  EXPECT_EQ(empty->traits(0), std::vector<std::string>{"dir"});
  EXPECT_TRUE(empty->is_attached(0));
  EXPECT_EQ(empty->path_anchors(), (std::vector<AnchorLocation>{{root_.string() + "/", 0}}));

  fs::create_directory_symlink(root_, base_ / "via");
  auto linked = fs_walk((base_ / "via").string(), false, true);
  ASSERT_TRUE(linked);
  // The link is resolved before the walk, so the stored root is the directory behind it.
  EXPECT_EQ(fs_node_path(**linked, 0), root_.string());

  write(base_ / ".cfg" / "a", "x");
  write(base_ / ".cfg" / ".h", "x");
  auto hidden = fs_walk((base_ / ".cfg").string(), false, true);
  ASSERT_TRUE(hidden);
  // The root and "a": the hidden rule is for entries below the root, so a root with a leading dot
  // is walked, while ".h" is left out.
  EXPECT_EQ((*hidden)->arena().size(), 2u);
  EXPECT_EQ((*hidden)->traits(0), std::vector<std::string>{"dir"});

  auto missing = fs_walk((base_ / "nothing").string(), false, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory");
}

TEST_F(FsTest, NameByteOrderAndDepthFirst) {
  write(root_ / "a.txt", "");
  write(root_ / "_x", "");
  write(root_ / "B" / "z", "");
  write(root_ / "B" / "y" / "q", "");
  write(root_ / "a" / "m", "");
  auto tree = walk();
  ASSERT_TRUE(tree);
  // Bytes order capitals before "_" and "_" before small letters. "a/m" comes ahead of "a.txt"
  // because a directory's content follows it at once.
  EXPECT_EQ(listed(*tree), (std::vector<std::string>{"B", "B/y", "B/y/q", "B/z", "_x", "a", "a/m", "a.txt"}));
  std::vector<std::string> top;
  for (NodeId id : tree->children(0)) top.push_back(*tree->name(id));
  EXPECT_EQ(top, (std::vector<std::string>{"B", "_x", "a", "a.txt"}));
  EXPECT_EQ(tree->parent(node(*tree, "B/y/q")), node(*tree, "B/y"));
}

TEST_F(FsTest, GitDirectoryIsHiddenUnlessAsked) {
  ASSERT_EQ(std::system(("git init -q " + root_.string()).c_str()), 0);
  write(root_ / "f", "");
  EXPECT_EQ(listed(*walk()), std::vector<std::string>{"f"});
  const auto all = listed(*walk(true));
  EXPECT_NE(std::find(all.begin(), all.end(), ".git/HEAD"), all.end());
  // The rule has no slash, so it reaches down into .git too; ".git/config" matches no line and
  // stays.
  write(root_ / ".gitignore", "HEAD\n");
  const auto ruled = listed(*walk(true));
  EXPECT_EQ(std::find(ruled.begin(), ruled.end(), ".git/HEAD"), ruled.end());
  EXPECT_NE(std::find(ruled.begin(), ruled.end(), ".git/config"), ruled.end());
}

TEST_F(FsTest, IgnoreFilesOutsideARepository) {
  // Lies above the walk root, yet applies to it and to "sub" below.
  write(base_ / ".ignore", "above.txt\n");
  write(root_ / ".gitignore", "*.log\n!keep.log\n/build\ntmp/\na/**/b\n\\#x\nx\n");
  // Nearer to "sub/x" than the root's "x" line, so it is asked first and brings that file back.
  write(root_ / "sub" / ".ignore", "!x\n");
  for (const char* name : {"a.log", "keep.log", "sub/deep/a.log", "build/o", "sub/build/o", "tmp/t", "sub/tmp",
                           "a/b", "a/x/y/b", "a/c", "#x", "x", "sub/x", "above.txt", "sub/above.txt", "plain"})
    write(root_ / name, "");
  // "sub/build" stays because "/build" is tied to the root, and "sub/tmp" because it is a file.
  // "a/x" falls to the "x" line as a directory, and "sub/deep" stays although its one file is
  // ignored.
  EXPECT_EQ(listed(*walk()),
            (std::vector<std::string>{"a", "a/c", "keep.log", "plain", "sub", "sub/build", "sub/build/o",
                                      "sub/deep", "sub/tmp", "sub/x"}));
  const auto all = listed(*walk(false, false));
  EXPECT_EQ(all.size(), 24u);  // the 16 files and their 8 directories; the hidden ignore files are left out
  for (const char* name : {"a.log", "build/o", "tmp/t", "a/x/y/b", "#x", "x", "above.txt"})
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
}

TEST_F(FsTest, RepositoryExcludeAndGlobalExcludes) {
  ASSERT_EQ(std::system(("git init -q " + root_.string()).c_str()), 0);
  // "secret" holds no slash and so also removes "d/secret"; "d" remains as a childless node.
  write(root_ / ".git" / "info" / "exclude", "secret\n");
  write(base_ / "home" / "config" / "git" / "ignore", "*.tmp\n");
  for (const char* name : {"secret", "a.tmp", "kept", "d/secret"}) write(root_ / name, "");
  EXPECT_EQ(listed(*walk()), (std::vector<std::string>{"d", "kept"}));
  // core.excludesFile names another file instead of the default one.
  write(base_ / "home" / ".gitconfig", "[core]\n\texcludesFile = ~/mine\n");
  write(base_ / "home" / "mine", "kept\n");
  // "a.tmp" is back since the default excludes file is no longer read, and "kept" is gone through
  // the new one; info/exclude still drops "secret".
  EXPECT_EQ(listed(*walk()), (std::vector<std::string>{"a.tmp", "d"}));
  // A .gitignore line re-includes over info/exclude.
  write(root_ / ".gitignore", "!secret\n");
  EXPECT_EQ(listed(*walk()), (std::vector<std::string>{"a.tmp", "d", "d/secret", "secret"}));
}

TEST_F(FsTest, LinksAndOddNames) {
  write(root_ / "dir" / "inner", "");
  fs::create_directory_symlink(root_ / "dir", root_ / "to_dir");
  fs::create_symlink(root_ / "gone", root_ / "dangling");
  // The two links name each other, so resolving either one fails.
  fs::create_symlink("loop_b", root_ / "loop_a");
  fs::create_symlink("loop_a", root_ / "loop_b");
  write(root_ / std::string("bad\xff" "name"), "");
  auto tree = walk();
  ASSERT_TRUE(tree);
  EXPECT_EQ(listed(*tree), (std::vector<std::string>{"bad\xff" "name", "dangling", "dir", "dir/inner", "loop_a",
                                                     "loop_b", "to_dir"}));
  const NodeId to_dir = node(*tree, "to_dir");
  EXPECT_TRUE(tree->children(to_dir).empty());
  EXPECT_EQ(tree->child_host(to_dir), node(*tree, "dir"));
  // The stored name keeps the raw byte; name() shows it as U+FFFD, written here as its three UTF-8
  // bytes. The entry sorts first and so has id 1.
  EXPECT_EQ(tree->name(1), "bad\xEF\xBF\xBDname");
  EXPECT_EQ(tree->child_host(node(*tree, "loop_a")), node(*tree, "loop_a"));
  EXPECT_TRUE(tree->links(node(*tree, "loop_a")).empty());
}

TEST_F(FsTest, TraitsByTypeExtensionAndDot) {
  for (const char* name : {"Main.RS", "notes.MD", ".eslintrc.json", ".bashrc", "archive.tar.gz", "x.", "a.py",
                           "page.html"})
    write(root_ / name, "");
  fs::create_symlink("a.py", root_ / "lib.py");
  fs::create_directories(root_ / ".github");
  auto tree = walk(true);
  ASSERT_TRUE(tree);
  using Words = std::vector<std::string>;
  const std::pair<const char*, Words> cases[] = {
      {"Main.RS", {"file", "code", "rust"}},   {"notes.MD", {"file", "text"}},
      {".eslintrc.json", {"file", "data", "hidden"}}, {".bashrc", {"file", "hidden"}},
      {"archive.tar.gz", {"file", "archive"}}, {"x.", {"file"}},
      {"lib.py", {"symlink", "code", "python"}}, {".github", {"dir", "hidden"}},
      {"page.html", {"file"}},
  };
  // The traits ignore the case of the extension, as "Main.RS" gives rust, while the `extension`
  // attribute keeps it as written.
  for (const auto& [name, words] : cases) EXPECT_EQ(tree->traits(node(*tree, name)), words) << name;
  EXPECT_EQ(shown(tree->metadata(node(*tree, "notes.MD"), "extension")), "\"MD\"");
  EXPECT_EQ(shown(tree->metadata(node(*tree, "x."), "extension")), "\"\"");
  // The only dot is the first byte, so there is no extension, unlike "x.", whose extension is
  // empty.
  EXPECT_EQ(shown(tree->metadata(node(*tree, ".bashrc"), "extension")), "none");
}

TEST_F(FsTest, AttributesAndText) {
  write(root_ / "a.txt", "hi\n");
  write(root_ / "empty", "");
  // The second byte is not valid UTF-8, so the file has no text, though its size of 2 is still
  // given.
  write(root_ / "bin", "a\xff");
  fs::create_directories(root_ / "d");
  ::chmod((root_ / "a.txt").c_str(), 0644);
  ::chmod((root_ / "d").c_str(), 0755);
  auto tree = walk();
  ASSERT_TRUE(tree);
  const NodeId a = node(*tree, "a.txt");
  const NodeId d = node(*tree, "d");
  EXPECT_EQ(shown(tree->metadata(a, "size")), shown(byte_size_value(3)));
  ASSERT_TRUE(tree->metadata(a, "size")->is(ValueTag::Quantity));
  EXPECT_EQ(tree->metadata(a, "size")->as_quantity().unit, "B");
  EXPECT_EQ(shown(tree->metadata(a, "is-file")), shown(Value::boolean(true)));
  EXPECT_EQ(shown(tree->metadata(a, "is-dir")), shown(Value::boolean(false)));
  // The type bits come with the permission bits: 0100000 + 0644 is 32768 + 420 = 33188. For the
  // directory below, 040000 + 0755 is 16384 + 493 = 16877.
  EXPECT_EQ(shown(tree->metadata(a, "mode")), shown(Value::integer(33188)));
  EXPECT_EQ(shown(tree->metadata(a, "permissions")), shown(Value::text("644")));
  EXPECT_EQ(shown(tree->metadata(d, "mode")), shown(Value::integer(16877)));
  EXPECT_EQ(shown(tree->metadata(d, "permissions")), shown(Value::text("755")));
  EXPECT_EQ(shown(tree->metadata(a, "Size")), "none");
  ASSERT_TRUE(tree->metadata(a, "modified"));
  const std::vector<std::string_view> names{"size", "modified", "extension", "is-dir", "is-file", "mode", "permissions"};
  for (NodeId id : {NodeId{0}, a, d}) {
    const auto got = tree->metadata_names(id);
    EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), names);
  }
  EXPECT_EQ(shown(tree->default_value(a)), shown(Value::text("hi\n")));
  // An empty file has an empty text, which is not the same as having none.
  EXPECT_EQ(shown(tree->default_value(node(*tree, "empty"))), shown(Value::text("")));
  EXPECT_EQ(shown(tree->default_value(node(*tree, "bin"))), "none");
  EXPECT_EQ(shown(tree->metadata(node(*tree, "bin"), "size")), shown(byte_size_value(2)));
  EXPECT_EQ(shown(tree->default_value(d)), "none");

  const OriginRecord origin = tree->origin(a);
  EXPECT_EQ(origin.source, (root_ / "a.txt").string());
  EXPECT_EQ(origin.path, "/");
  EXPECT_TRUE(origin.instant.has_value());
  EXPECT_EQ(origin.instant_from, 0);

  // Removed after the walk: the node and its name stay, nothing else.
  fs::remove(root_ / "a.txt");
  EXPECT_EQ(tree->name(a), "a.txt");
  // "file" needs the disk and is gone; "text" follows from the name.
  EXPECT_EQ(tree->traits(a), std::vector<std::string>{"text"});
  EXPECT_EQ(shown(tree->metadata(a, "size")), "none");
  // The name still has an extension, but the attribute is not given once the entry is gone from
  // the disk.
  EXPECT_EQ(shown(tree->metadata(a, "extension")), "none");
  EXPECT_EQ(shown(tree->default_value(a)), "none");
  EXPECT_EQ(tree->origin(a).instant, std::nullopt);
  EXPECT_EQ(tree->origin(a).instant_from, 255);

  // An id that is no node of the tree.
  const NodeId stranger = tree->arena().size() + 5;
  EXPECT_EQ(tree->name(stranger), std::nullopt);
  EXPECT_TRUE(tree->traits(stranger).empty());
  EXPECT_TRUE(tree->metadata_names(stranger).empty());
  EXPECT_FALSE(tree->is_attached(stranger));
  EXPECT_TRUE(tree->origins(stranger).records.empty());
  EXPECT_EQ(tree->child_host(stranger), stranger);
}

TEST_F(FsTest, LargeFileHasNoTextAndLeavesANotice) {
  const fs::path big = root_ / "big.bin";
  write(big, "");
  // One byte over the limit; setting the size avoids writing 256 MiB of content.
  fs::resize_file(big, (std::uint64_t{1} << 28) + 1);
  auto tree = walk();
  ASSERT_TRUE(tree);
  const NodeId id = node(*tree, "big.bin");
  // Drops earlier notices, so the list compared below holds just the one from this read.
  take_notices();
  EXPECT_EQ(shown(tree->default_value(id)), "none");
  EXPECT_EQ(take_notices(), std::vector<std::string>{"fs: " + big.string() +
                                                     " is larger than 268435456 bytes; its text is not read"});
  EXPECT_EQ(shown(tree->metadata(id, "size")), shown(byte_size_value((std::int64_t{1} << 28) + 1)));
}

TEST_F(FsTest, LinkTargetsAndReferrers) {
  write(root_ / "a.py", "x = 1\n");
  fs::create_symlink("a.py", root_ / "lib.py");
  // A link to a link: both end at "a.py", which is why `a` has two backlinks, "lib.py" first.
  fs::create_symlink("lib.py", root_ / "via.py");
  write(base_ / "outside.txt", "out");
  fs::create_symlink(base_ / "outside.txt", root_ / "out.txt");
  fs::create_symlink("missing", root_ / "dead.txt");
  auto tree = walk();
  ASSERT_TRUE(tree);
  const NodeId a = node(*tree, "a.py");
  const NodeId lib = node(*tree, "lib.py");
  const NodeId via = node(*tree, "via.py");
  EXPECT_EQ(tree->child_host(lib), a);
  EXPECT_EQ(tree->links(lib), (std::vector<Link>{{"target", a}}));
  EXPECT_EQ(tree->backlinks(a), (std::vector<Link>{{"target", lib}, {"target", via}}));
  EXPECT_TRUE(tree->links(a).empty());
  EXPECT_EQ(tree->child_host(a), a);

  const NodeId out = node(*tree, "out.txt");
  // The target exists but is not in the tree, so there is no node to lead to; the text and size
  // are still read through the link.
  EXPECT_EQ(tree->child_host(out), out);
  EXPECT_TRUE(tree->links(out).empty());
  EXPECT_EQ(shown(tree->default_value(out)), shown(Value::text("out")));
  EXPECT_EQ(shown(tree->metadata(out, "size")), shown(byte_size_value(3)));

  const NodeId dead = node(*tree, "dead.txt");
  EXPECT_EQ(tree->child_host(dead), dead);
  EXPECT_EQ(tree->traits(dead), (std::vector<std::string>{"symlink", "text"}));
  EXPECT_EQ(shown(tree->metadata(dead, "extension")), "none");
  EXPECT_EQ(shown(tree->default_value(dead)), "none");
  EXPECT_EQ(fs_link_target((root_ / "via.py").string()), (root_ / "a.py").string());
  EXPECT_EQ(fs_link_target((root_ / "a.py").string()), std::nullopt);
}

TEST_F(FsTest, StepEstimates) {
  // Names f100 to f124; the sibling "src2" must not be counted for "src".
  for (int i = 0; i < 25; ++i) write(root_ / "src" / ("f" + std::to_string(100 + i)), "");
  write(root_ / "src2" / "q", "");
  write(root_ / "a\xff", "");
  write(root_ / "a\xfe", "");
  auto tree = walk();
  ASSERT_TRUE(tree);
  ChildStep step;
  step.node_cap = 10;
  const std::vector<std::string> path{"src"};
  const auto capped = tree->estimate_step(path, step);
  ASSERT_TRUE(capped);
  // One more than the cap of 10 shows that the cap was passed; the real count of 25 is left open.
  EXPECT_EQ(capped->nodes.low, 11u);
  EXPECT_EQ(capped->nodes.high, unbounded_count);
  EXPECT_EQ(capped->exactness, Exactness::bound);
  const auto whole = tree->estimate_step(path, ChildStep{});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->nodes.low, 25u);
  EXPECT_EQ(whole->nodes.high, 25u);
  const std::vector<std::string> nowhere{"nope"};
  // No child has this name, so there is no estimate, not an estimate of zero.
  EXPECT_EQ(tree->estimate_step(nowhere, ChildStep{}), std::nullopt);
  // Two names that decode alike: the segment selects two children.
  const std::vector<std::string> twice{"a\xEF\xBF\xBD"};
  EXPECT_EQ(tree->estimate_step(twice, ChildStep{}), std::nullopt);
}

}  // namespace
}  // namespace nilvo
