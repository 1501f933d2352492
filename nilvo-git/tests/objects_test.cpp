// A git source's text, attributes, traits, origin and commit graph over a
// history the real git makes: the long-lived object readers and their
// fallbacks, the record as properties, the change test and the parent links.

#include "nilvo-git/src/adapter/adapter.hpp"
#include "nilvo-git/src/runner/runner.hpp"

#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-git/tests/repo/repo_maker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <tuple>

namespace nilvo {
namespace {

// The git on PATH, for a stand-in script that passes commands on to it.
std::string real_git() {
  std::string found;
  if (FILE* which = ::popen("command -v git", "r")) {
    char line[4096] = {};
    if (std::fgets(line, sizeof line, which) != nullptr) found = line;
    ::pclose(which);
  }
  while (!found.empty() && found.back() == '\n') found.pop_back();
  return found;
}

class GitObjects : public testing::GitRepositoryTest {
 protected:
  void SetUp() override {
    GitRepositoryTest::SetUp();
    make_history_repository();
    source_ = open_source(DecodeOptions{});
  }
  static std::shared_ptr<const GitAdapter> open_source(DecodeOptions decoding) {
    auto opened = GitAdapter::open("history", std::move(decoding));
    EXPECT_TRUE(opened.has_value());
    return opened ? *opened : nullptr;
  }
  static std::string oid(const std::string& revision) {
    auto named = run_git("history", {"rev-parse", revision});
    return named ? std::string(trim_white_space(*named)) : "";
  }
  NodeId commit(const std::string& revision) const {
    const std::vector<NodeId> found = source_->children_named(GitAdapter::commits_group, revision);
    return found.empty() ? NodeId{0} : found[0];
  }
  // An entry under a node by its path of names.
  NodeId entry(NodeId from, std::initializer_list<std::string_view> names) const {
    NodeId at = from;
    for (const std::string_view name : names) {
      const std::vector<NodeId> found = source_->children_named(at, name);
      if (found.empty()) return 0;
      at = found[0];
    }
    return at;
  }
  static std::string shown(const std::optional<Value>& value) {
    if (!value) return "none";
    std::string text;
    display_value(*value, text);
    return text;
  }
  std::shared_ptr<const GitAdapter> source_;
};

TEST_F(GitObjects, BlobTextThroughOneLongLivedChild) {
  const NodeId a = commit("main~2");
  const NodeId lib = entry(a, {"src", "lib.rs"});
  const NodeId empty = entry(a, {"empty"});
  EXPECT_EQ(shown(source_->default_value(entry(a, {"README"}))), "hello");
  const std::uint64_t started = child_launch_count();
  const int reader = source_->readers().blob_reader_pid();
  EXPECT_GT(reader, 0);
  EXPECT_EQ(shown(source_->default_value(lib)), "fn a() {}\n");
  EXPECT_EQ(shown(source_->default_value(empty)), "");
  EXPECT_EQ(source_->readers().blob_reader_pid(), reader);
  EXPECT_EQ(child_launch_count(), started);
  EXPECT_EQ(source_->readers().size_reader_pid(), -1);
  const std::uint64_t after_text = child_launch_count();
  EXPECT_EQ(shown(source_->metadata(entry(a, {"big"}), "size")), "1234 B");
  EXPECT_GT(source_->readers().size_reader_pid(), 0);
  EXPECT_EQ(child_launch_count(), after_text + 1);
  // Not UTF-8 and nothing declared: no text; a declared latin-1 reads it.
  EXPECT_EQ(source_->default_value(entry(a, {"latin"})), std::nullopt);
  auto latin = open_source(DecodeOptions{std::string("latin1"), {}});
  const NodeId latin_a = latin->children_named(GitAdapter::commits_group, "main~2")[0];
  EXPECT_EQ(shown(latin->default_value(latin->children_named(latin_a, "latin")[0])), "café");
  // Nodes that are no blob have no text.
  for (const NodeId node : {NodeId{0}, GitAdapter::branches_group, a, entry(a, {"src"}), entry(a, {"vendor"})})
    EXPECT_EQ(source_->default_value(node), std::nullopt) << node;
  // A missing object (a gitlink's commit) answers none and keeps the child.
  const int sizes = source_->readers().size_reader_pid();
  const std::uint64_t asked = child_launch_count();
  EXPECT_EQ(source_->metadata(entry(a, {"vendor"}), "size"), std::nullopt);
  EXPECT_EQ(source_->readers().size_reader_pid(), sizes);
  EXPECT_EQ(child_launch_count(), asked);
}

TEST_F(GitObjects, BlobsReadInTreeOrderAreAskedAheadAndAnyOrderAnswersRight) {
  // 60 files with a subtree among them, so runs read ahead pass over an entry that is no blob.
  sh("git init -q -b main many; cd many; for n in $(seq 10 69); do printf \"text $n\" > f$n; done; "
     "mkdir f40d; printf x > f40d/x; git add .; " + GitRepositoryTest::commit("many", "2024-01-02T03:04:05+0000"));
  auto many = GitAdapter::open("many", DecodeOptions{});
  ASSERT_TRUE(many.has_value());
  const GitAdapter& source = **many;
  const NodeId head = source.children_named(GitAdapter::commits_group, "main")[0];
  const auto text_of = [&](int n) {
    const std::vector<NodeId> found = source.children_named(head, "f" + std::to_string(n));
    return found.empty() ? std::string("no entry") : shown(source.default_value(found[0]));
  };
  ASSERT_EQ(text_of(10), "text 10");
  const int reader = source.readers().blob_reader_pid();
  const std::uint64_t started = child_launch_count();
  for (int n = 11; n < 70; ++n) ASSERT_EQ(text_of(n), "text " + std::to_string(n));
  EXPECT_EQ(source.readers().blob_reader_pid(), reader);
  EXPECT_EQ(child_launch_count(), started);
  EXPECT_TRUE(source.readers().nothing_ahead());
  // An order broken while replies are asked ahead: the answers stay right.
  const int orders[][7] = {{20, 21, 22, 23, 24, 50, 12}, {30, 31, 32, 33, 34, 35, 33}, {69, 68, 67, 66, 65, 64, 63}};
  for (const auto& order : orders) {
    for (const int n : order) EXPECT_EQ(text_of(n), "text " + std::to_string(n)) << n;
  }
}

TEST_F(GitObjects, ALongRunOfBlobsIsAskedAheadWithinThePipeAndShared) {
  // More blobs than one batch or the request room holds, with two that share
  // their text (one object) side by side and a subtree in the middle.
  sh("git init -q -b main long; cd long; for n in $(seq 1000 2499); do printf \"text $n\" > f$n; done; "
     "printf \"text 1700\" > f1700b; mkdir f1800d; printf x > f1800d/x; git add .; " +
     GitRepositoryTest::commit("long", "2024-01-02T03:04:05+0000"));
  auto opened = GitAdapter::open("long", DecodeOptions{});
  ASSERT_TRUE(opened.has_value());
  const GitAdapter& source = **opened;
  const NodeId head = source.children_named(GitAdapter::commits_group, "main")[0];
  const std::vector<NodeId> entries = source.children(head);
  ASSERT_EQ(entries.size(), 1502u);
  const int first = source.readers().blob_reader_pid();  // the tree was read through it
  EXPECT_GT(first, 0);
  const std::uint64_t started = child_launch_count();
  std::size_t read = 0;
  for (const NodeId entry : entries) {
    const std::string name = *source.name(entry);
    if (name == "f1800d") {
      EXPECT_EQ(source.default_value(entry), std::nullopt);
      continue;
    }
    const std::string number = name.substr(1, 4);
    ASSERT_EQ(shown(source.default_value(entry)), "text " + number) << name;
    ++read;
  }
  EXPECT_EQ(read, 1501u);
  // The run was long enough to be shared by the other children.
  EXPECT_EQ(child_launch_count(), started + ObjectReaders::blob_readers - 1);
  EXPECT_EQ(source.readers().blob_reader_pid(), first);
  EXPECT_GT(source.readers().second_blob_reader_pid(), 0);
  EXPECT_TRUE(source.readers().nothing_ahead());
  // Read again out of order, then in order from the middle: both answer right.
  for (const std::size_t k : {1400u, 3u, 900u, 901u, 902u, 903u, 904u, 905u, 906u, 907u, 908u, 909u, 2u}) {
    const std::string name = *source.name(entries[k]);
    if (name == "f1800d") continue;
    EXPECT_EQ(shown(source.default_value(entries[k])), "text " + name.substr(1, 4)) << name;
  }
}

TEST_F(GitObjects, AGitWithoutTheCommandFormIsAskedOneReplyAtATime) {
  // A `git` first on PATH that refuses "--batch-command" as an older git does.
  const std::string real = real_git();
  ASSERT_FALSE(real.empty());
  ::mkdir("old", 0755);
  write("old/git",
        "#!/bin/sh\n"
        "for a in \"$@\"; do if [ \"$a\" = --batch-command ]; then echo \"unknown option\" >&2; exit 129; fi; done\n"
        "exec " + real + " \"$@\"\n");
  ::chmod("old/git", 0755);
  const std::string path = ::getenv("PATH");
  ::setenv("PATH", (dir_.string() + "/old:" + path).c_str(), 1);
  const NodeId a = commit("main~2");
  // The first tree meets the refusal and is listed by ls-tree; the next is read by a "--batch" child.
  const std::uint64_t before = child_launch_count();
  const NodeId readme = entry(a, {"README"});
  EXPECT_EQ(source_->readers().blob_reader_pid(), -1);
  const NodeId lib = entry(a, {"src", "lib.rs"});
  const int reader = source_->readers().blob_reader_pid();
  EXPECT_GT(reader, 0);
  EXPECT_EQ(child_launch_count(), before + 4);  // log, the refused child, ls-tree, the "--batch" child
  EXPECT_EQ(shown(source_->default_value(readme)), "hello");
  EXPECT_EQ(shown(source_->default_value(lib)), "fn a() {}\n");
  for (const NodeId blob : source_->children(a)) {
    if (*source_->name(blob) == "README") EXPECT_EQ(shown(source_->default_value(blob)), "hello");
    if (*source_->name(blob) == "empty") EXPECT_EQ(shown(source_->default_value(blob)), "");
  }
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(source_->readers().blob_reader_pid(), reader);
  EXPECT_EQ(child_launch_count(), before + 4);
}

TEST_F(GitObjects, TreesReadWholeListAsLsTreeDoes) {
  // Every mode git writes, names ls-tree prints unquoted under -z, and a
  // subtree holding a name that is not UTF-8.
  sh("git init -q -b main modes; cd modes; printf a > plain; printf b > exec; chmod +x exec; ln -s plain link; "
     "printf c > \"sp ace\"; printf d > \"$(printf \"tab\\there\")\"; printf e > \"caf\303\251\"; mkdir d bad; "
     "printf f > d/x; printf g > \"bad/$(printf \"\\377\")\"; printf h > bad/ok; git add .; "
     "git update-index --add --cacheinfo 160000,0123456789012345678901234567890123456789,sub; " +
     GitRepositoryTest::commit("modes", "2024-01-02T03:04:05+0000"));
  using Row = std::tuple<std::string, std::string, std::string, std::string>;  // name, type, mode, object
  const auto listed = [](const GitAdapter& source, NodeId node) {
    std::vector<Row> rows;
    for (const NodeId child : source.children(node)) {
      const GitNode* at = source.node(child);
      rows.emplace_back(at->label, at->type, at->mode, at->oid);
    }
    return rows;
  };
  const auto ls_tree = [](const std::string& dir, const std::string& tree) {
    std::vector<Row> rows;
    const std::string out = *run_git_bytes(dir, {"ls-tree", "-z", tree});
    for_each_piece(out, '\0', [&](std::string_view piece) {
      const std::size_t tab = piece.find('\t');
      if (tab == std::string_view::npos || !is_utf8(piece)) return;
      std::vector<std::string_view> meta;
      for_each_piece(piece.substr(0, tab), ' ', [&](std::string_view part) { meta.push_back(part); });
      rows.emplace_back(piece.substr(tab + 1), meta[1], meta[0], meta[2]);
    });
    return rows;
  };
  auto top = GitAdapter::open("modes", DecodeOptions{});
  ASSERT_TRUE(top.has_value());
  const NodeId head = (*top)->children_named(GitAdapter::commits_group, "main")[0];
  const std::string tree = *run_git("modes", {"rev-parse", "main^{tree}"});
  const std::uint64_t before = child_launch_count();
  const std::vector<Row> rows = listed(**top, head);
  EXPECT_EQ(child_launch_count(), before + 2);  // the record, and the child that read the tree
  EXPECT_EQ(rows, ls_tree("modes", std::string(trim_white_space(tree))));
  ASSERT_EQ(rows.size(), 9u);
  const std::vector<std::string> modes = {"100644", "100755", "120000", "160000", "040000"};
  for (const std::string& mode : modes)
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return std::get<2>(row) == mode; })) << mode;
  // The subtree with a name that is not UTF-8 is listed by ls-tree, which skips that name and says so.
  take_notices();
  const NodeId bad = (*top)->children_named(head, "bad")[0];
  const std::vector<Row> bad_rows = listed(**top, bad);
  ASSERT_EQ(bad_rows.size(), 1u);
  EXPECT_EQ(std::get<0>(bad_rows[0]), "ok");
  EXPECT_EQ(take_notices(), std::vector<std::string>{"git: skipped an entry that is not UTF-8 in ls-tree"});
  // Opened below the top of the work tree, a tree lists what ls-tree lists from there.
  auto below = GitAdapter::open("modes/d", DecodeOptions{});
  ASSERT_TRUE(below.has_value());
  const NodeId below_head = (*below)->children_named(GitAdapter::commits_group, "main")[0];
  const std::vector<Row> below_rows = listed(**below, below_head);
  EXPECT_EQ(below_rows, ls_tree("modes/d", std::string(trim_white_space(tree))));
  ASSERT_EQ(below_rows.size(), 1u);
  EXPECT_EQ(std::get<0>(below_rows[0]), "x");
}

TEST_F(GitObjects, AFailedChildIsReplacedAndReaped) {
  const NodeId a = commit("main~2");
  const NodeId readme = entry(a, {"README"});
  ASSERT_EQ(shown(source_->default_value(readme)), "hello");
  const int first = source_->readers().blob_reader_pid();
  ::kill(first, SIGKILL);
  // This request is answered by a one-shot run, and the dead child is gone for good.
  EXPECT_EQ(shown(source_->default_value(readme)), "hello");
  EXPECT_EQ(source_->readers().blob_reader_pid(), -1);
  errno = 0;
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(shown(source_->default_value(readme)), "hello");
  const int second = source_->readers().blob_reader_pid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  ASSERT_EQ(shown(source_->metadata(readme, "size")), "5 B");
  const int sizes = source_->readers().size_reader_pid();
  // Teardown kills and reaps both.
  source_.reset();
  for (const int pid : {second, sizes}) {
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << pid;
    EXPECT_EQ(errno, ECHILD) << pid;
  }
}

TEST_F(GitObjects, HostileRepliesFallBackOrAreRefused) {
  // A `git` first on PATH that answers the batch child with a long header
  // line, or with a huge size, and passes every other command to the real git.
  const std::string real = real_git();
  ASSERT_FALSE(real.empty());
  ::mkdir("fake", 0755);
  write("fake/git",
        "#!/bin/sh\n"
        "for a in \"$@\"; do case \"$a\" in --batch|--batch-command)\n"
        "  read line; name=${line##* }\n"
        "  if [ -f \"$HOME/huge\" ]; then echo \"$name blob 300000000\"; else head -c 5000 /dev/zero | tr '\\0' x; echo; fi\n"
        "  sleep 5; exit 0;;\n"
        "esac; done\n"
        "exec " + real + " \"$@\"\n");
  ::chmod("fake/git", 0755);
  const std::string path = ::getenv("PATH");
  ::setenv("PATH", (dir_.string() + "/fake:" + path).c_str(), 1);
  const NodeId readme = entry(commit("main~2"), {"README"});
  EXPECT_EQ(shown(source_->default_value(readme)), "hello");  // the long line failed: fallback
  EXPECT_EQ(source_->readers().blob_reader_pid(), -1);
  write("huge", "");
  take_notices();
  EXPECT_EQ(source_->default_value(readme), std::nullopt);
  ::setenv("PATH", path.c_str(), 1);
  const std::vector<std::string> notices = take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "git: " + oid("main~2:README") + ": blob of 300000000 bytes exceeds 268435456 bytes");
}

TEST(GitBatchHeader, ReplyLines) {
  using Answer = std::variant<BatchReadFailed, std::nullopt_t, std::uint64_t>;
  const auto shown = [](const Answer& answer) -> std::string {
    if (std::holds_alternative<BatchReadFailed>(answer)) return "error";
    if (std::holds_alternative<std::nullopt_t>(answer)) return "none";
    return std::to_string(std::get<std::uint64_t>(answer));
  };
  const std::pair<std::string, std::string> rows[] = {
      {"abc blob 12\n", "12"}, {"abc missing\n", "none"}, {"abc blob\n", "none"},
      {"abc blob +7\n", "7"},  {"abc blob 18446744073709551616\n", "none"}, {"", "none"},
      {"abc blob 1\xff\n", "error"},
  };
  for (const auto& [line, answer] : rows) EXPECT_EQ(shown(read_batch_header_line(line)), answer) << line;
}

TEST_F(GitObjects, PropertiesAndAttributes) {
  const NodeId a = commit("main~2");
  const NodeId b = commit("main~1");
  const NodeId merge = commit("main");
  const NodeId c = commit("side");
  EXPECT_EQ(source_->property(a, "date")->as_instant(), (Instant{1704144845, 0, std::int16_t{330}}));
  EXPECT_EQ(source_->property(b, "date")->as_instant().offset, std::optional<std::int16_t>(-480));
  EXPECT_EQ(shown(source_->property(a, "author")), "Ann Author");
  EXPECT_EQ(shown(source_->property(a, "subject")), "A");
  EXPECT_EQ(source_->property(a, "parent"), std::nullopt);
  EXPECT_EQ(shown(source_->metadata(a, "n-parents")), "0");
  EXPECT_EQ(shown(source_->metadata(merge, "n-parents")), "2");
  EXPECT_EQ(shown(source_->property(merge, "parent")), oid("main~1"));
  EXPECT_EQ(shown(source_->property(b, "changed")), "src/lib.rs");
  EXPECT_EQ(shown(source_->metadata(b, "n-changed")), "1");
  const NodeId head = source_->children(0)[3];
  EXPECT_EQ(shown(source_->metadata(head, "short")), oid("HEAD").substr(0, 7));
  EXPECT_EQ(source_->metadata(a, "tags")->as_list().size(), 2u);
  EXPECT_EQ(shown(source_->metadata(a, "tags")), "t1, t2");
  EXPECT_EQ(shown(source_->metadata(a, "n-tags")), "2");
  EXPECT_TRUE(source_->metadata(c, "tags")->as_list().empty());
  EXPECT_EQ(shown(source_->metadata(c, "n-tags")), "0");
  // A tag node answers for its commit, not for the tag object.
  const NodeId t1 = source_->children_named(GitAdapter::tags_group, "t1")[0];
  EXPECT_EQ(shown(source_->property(t1, "hash")), oid("main~2"));
  EXPECT_NE(oid("t1"), oid("main~2"));
  EXPECT_EQ(shown(source_->metadata(entry(a, {"vendor"}), "type")), "commit");
  EXPECT_EQ(shown(source_->metadata(entry(a, {"src"}), "mode")), "040000");
  EXPECT_EQ(shown(source_->metadata(entry(a, {"README"}), "hash")), oid("main~2:README"));
  for (const auto& [node, name] : std::vector<std::pair<NodeId, std::string>>{
           {a, "Author"}, {a, "sizes"}, {entry(a, {"src"}), "author"}, {0, "hash"}})
    EXPECT_EQ(source_->property(node, name), std::nullopt) << name;
  EXPECT_EQ(source_->metadata(a, "size"), std::nullopt);
  const std::vector<std::string_view> names(source_->metadata_names(a).begin(), source_->metadata_names(a).end());
  EXPECT_EQ(names, (std::vector<std::string_view>{"short", "hash", "n-parents", "n-changed", "tags", "n-tags", "type",
                                                  "mode", "size"}));
}

TEST_F(GitObjects, TraitsAndOrigins) {
  const std::vector<NodeId> top = source_->children(0);
  EXPECT_EQ(source_->traits(source_->children(GitAdapter::branches_group)[0]), std::vector<std::string>{"branch"});
  EXPECT_EQ(source_->traits(source_->children(GitAdapter::tags_group)[0]), std::vector<std::string>{"tag"});
  EXPECT_EQ(source_->traits(top[3]), std::vector<std::string>{"commit"});
  const NodeId b = commit("main~1");
  EXPECT_EQ(source_->traits(b), std::vector<std::string>{"commit"});
  EXPECT_EQ(source_->traits(entry(b, {"src"})), (std::vector<std::string>{"tree", "changed"}));
  EXPECT_EQ(source_->traits(entry(b, {"src", "lib.rs"})), (std::vector<std::string>{"blob", "changed"}));
  EXPECT_EQ(source_->traits(entry(b, {"src2"})), std::vector<std::string>{"tree"});
  EXPECT_EQ(source_->traits(entry(b, {"vendor"})), std::vector<std::string>{"blob"});
  EXPECT_TRUE(source_->traits(0).empty());
  // An entry takes its ref's commit's change list: c.txt is changed on side,
  // not under HEAD (the merge, for which git's fixed diff-tree lists nothing).
  const NodeId side = source_->children_named(GitAdapter::branches_group, "side")[0];
  EXPECT_EQ(source_->traits(entry(side, {"c.txt"})), (std::vector<std::string>{"blob", "changed"}));
  EXPECT_EQ(source_->traits(entry(top[3], {"c.txt"})), std::vector<std::string>{"blob"});
  const std::uint64_t before = child_launch_count();
  EXPECT_EQ(source_->traits(entry(b, {"README"})), std::vector<std::string>{"blob"});
  EXPECT_EQ(child_launch_count(), before);  // b's change list is read once

  const OriginRecord of_entry = source_->origin(entry(b, {"src", "lib.rs"}));
  EXPECT_EQ(of_entry.source, std::optional<std::string>("history"));
  EXPECT_EQ(of_entry.instant, (Instant{1704268800, 0, std::int16_t{-480}}));
  const OriginRecord of_root = source_->origin(0);
  EXPECT_EQ(of_root.source, std::optional<std::string>("history"));
  EXPECT_EQ(of_root.instant, std::nullopt);
  EXPECT_EQ(source_->origins(0).records.size(), 1u);
}

TEST_F(GitObjects, TheCommitGraph) {
  const NodeId a = commit("main~2");
  const NodeId b = commit("main~1");
  const NodeId c = commit("side");
  const NodeId merge = commit("main");
  EXPECT_TRUE(source_->links(a).empty());
  EXPECT_EQ(source_->resolve(a, "parent", std::nullopt), std::nullopt);
  EXPECT_EQ(source_->links(b), (std::vector<Link>{{"parent", a}}));
  EXPECT_EQ(source_->links(merge), (std::vector<Link>{{"parent", b}, {"parent", c}}));
  EXPECT_EQ(source_->resolve(merge, "parent", std::nullopt), b);
  EXPECT_EQ(source_->resolve(merge, "tree", std::nullopt), std::nullopt);
  // The fork: both children refer to it; each is its first-parent child.
  std::vector<Link> back = source_->backlinks(a);
  std::sort(back.begin(), back.end(), [](const Link& x, const Link& y) { return x.node < y.node; });
  std::vector<Link> expected = {{"parent", b}, {"parent", c}};
  std::sort(expected.begin(), expected.end(), [](const Link& x, const Link& y) { return x.node < y.node; });
  EXPECT_EQ(back, expected);
  std::vector<NodeId> first_children = *source_->referrers_of(a, std::string_view("parent"), std::nullopt);
  std::sort(first_children.begin(), first_children.end());
  EXPECT_EQ(first_children.size(), 2u);
  // The merge refers to c as its second parent only.
  EXPECT_EQ(source_->backlinks(c), (std::vector<Link>{{"parent", merge}}));
  EXPECT_EQ(source_->referrers_of(c, std::nullopt, std::nullopt), std::vector<NodeId>{});
  EXPECT_EQ(source_->referrers_of(b, std::string_view("other"), std::nullopt), std::vector<NodeId>{});
  // A branch links as its commit and is nobody's referrer.
  const NodeId side = source_->children_named(GitAdapter::branches_group, "side")[0];
  EXPECT_EQ(source_->links(side), (std::vector<Link>{{"parent", a}}));
  for (const Link& link : source_->backlinks(a)) EXPECT_NE(link.node, side);
  for (const NodeId none : {NodeId{0}, GitAdapter::commits_group, entry(a, {"src"})}) {
    EXPECT_TRUE(source_->links(none).empty());
    EXPECT_TRUE(source_->backlinks(none).empty());
    EXPECT_EQ(source_->referrers_of(none, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(source_->reference_property(none), std::nullopt);
  }
  EXPECT_EQ(source_->reference_property(b), std::optional<std::string>("parent"));
  EXPECT_EQ(source_->link_properties(b, a), std::vector<std::string>{"parent"});
  const std::uint64_t before = child_launch_count();
  source_->backlinks(b);
  EXPECT_EQ(child_launch_count(), before);  // the index is built once
}

}  // namespace
}  // namespace nilvo
