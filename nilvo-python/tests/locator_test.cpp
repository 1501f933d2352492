// Locators of Document sources: per-format paths, and the adapter's name path
// for sources reached through the adapter interface, which must end on any
// parent chain.

#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-mount/src/tree/mount_tree.hpp"
#include "nilvo-open/src/facade/facade.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Every node is named "n" and is its own parent.
class SelfParentSource final : public Adapter {
 public:
  NodeId root() const override { return 0; }
  std::vector<NodeId> children(NodeId) const override { return {}; }
  std::optional<std::string> name(NodeId) const override { return "n"; }
  // No node is without a parent, so a walk upwards that waits for the end of the chain would never
  // stop.
  std::optional<NodeId> parent(NodeId node) const override { return node; }
};

// A root named "top" over "a" over "b": node i's parent is i - 1.
class NamedRootSource final : public Adapter {
 public:
  NodeId root() const override { return 0; }
  std::vector<NodeId> children(NodeId node) const override {
    // The ids form one chain, 0 over 1 over 2, and node 2 is the leaf.
    if (node < 2) return {node + 1};
    return {};
  }
  std::optional<std::string> name(NodeId node) const override {
    static const char* const kNames[] = {"top", "a", "b"};
    // The table holds three names, so larger ids must be turned away before it is indexed.
    if (node > 2) return std::nullopt;
    return kNames[node];
  }
  std::optional<NodeId> parent(NodeId node) const override {
    // The root answers with no parent, which is what ends the walk upwards.
    if (node == 0 || node > 2) return std::nullopt;
    return node - 1;
  }
};

// Runs on a thread of its own: each run pushes frames on the calling thread.
using nilvo::testing::on_fresh_thread;

std::vector<std::string> lines_of(const HostDocument& document, std::string_view query) {
  auto lines = query_lines(document, query);
  EXPECT_TRUE(lines.has_value()) << lines.error().message;
  // A failed query is already reported above. The empty list lets the calling test go on without
  // reading a result that is not there.
  return lines ? *lines : std::vector<std::string>{};
}

HostDocument opened(std::string_view text, std::string_view format) {
  auto document = open_text(text, format);
  EXPECT_TRUE(document.has_value()) << format << ": " << document.error().message;
  return document ? std::move(*document) : HostDocument("none", std::make_shared<const SelfParentSource>());
}

TEST(Locator, MountTreeNodesAreNamedFromTheMountDown) {
  on_fresh_thread([] {
    auto fleet = parse_json_document(R"({"users": [{"name": "ann"}, {"name": "bob"}]})");
    auto cmdb = parse_yaml_document("hosts:\n  - name: a\n", false);
    ASSERT_TRUE(fleet && cmdb);
    std::vector<Mount> mounts;
    // The first string becomes the first step of each locator under the mount; the file name in
    // the second does not show up in the paths below.
    mounts.push_back(Mount{"fleet", "fleet.json", std::make_shared<const JsonAdapter>(std::move(*fleet))});
    mounts.push_back(Mount{"cmdb", "cmdb.yaml", std::make_shared<const JsonAdapter>(std::move(*cmdb))});
    auto tree = mount_tree_new(std::move(mounts));
    ASSERT_TRUE(tree.has_value()) << tree.error();
    const HostDocument document("mount", std::make_shared<const MountTree>(std::move(*tree)));
    EXPECT_EQ(lines_of(document, "/fleet/users/*"), (std::vector<std::string>{"/fleet/users/0", "/fleet/users/1"}));
    EXPECT_EQ(lines_of(document, "/cmdb/hosts/*"), (std::vector<std::string>{"/cmdb/hosts/0"}));
    // Asking for a field gives the values themselves, not locators.
    EXPECT_EQ(lines_of(document, "/fleet/users/*::name"), (std::vector<std::string>{"ann", "bob"}));
    // The root above the mounts has no step of its own and is written as a bare slash.
    EXPECT_EQ(document.locator(document.adapter().root()), "/");
  });
}

// The adapter's name path stops at the first node met twice: a node that is
// its own parent gives its one name.
TEST(Locator, NamePathEndsOnACyclingParentChain) {
  const HostDocument document("other", std::make_shared<const SelfParentSource>());
  // Node 3 gives "n", and its parent is 3 again, which has been met, so the walk stops with one
  // name.
  EXPECT_EQ(document.locator(3), "/n");
}

// A document's locator names a named root first (the node path of metadata
// does not, nilvo-engine's node_walks_test).
TEST(Locator, NamePathStartsAtANamedRoot) {
  const HostDocument document("other", std::make_shared<const NamedRootSource>());
  // The walk goes upwards from 2 and meets b, a, top; the locator lists them from the top down.
  EXPECT_EQ(document.locator(2), "/top/a/b");
  EXPECT_EQ(document.locator(1), "/top/a");
  EXPECT_EQ(document.locator(0), "/top");
}

TEST(Locator, IdsOutsideTheTreeGiveTheRoot) {
  const HostDocument json = opened(R"({"a": {"b": 1}})", "json");
  // No node has this id. The locator answers with the root's path instead of failing.
  EXPECT_EQ(json.locator(999999), "/");
  EXPECT_EQ(json.locator(json.adapter().root()), "/");
  const HostDocument csv = opened("a\n1\n", "csv");
  EXPECT_EQ(csv.locator(csv.adapter().root()), "/");
  EXPECT_EQ(csv.locator(999999), "/");
  const HostDocument xml = opened("<a><b/></a>", "xml");
  EXPECT_EQ(xml.locator(999999), "/");
}

TEST(Locator, EachFormatWritesItsOwnPath) {
  on_fresh_thread([] {
    struct Case {
      const char* format;
      const char* text;
      const char* query;
      std::vector<std::string> lines;
    };
    // In XML an index appears only where siblings share a name, and it counts those siblings from
    // one: the second b is b[2] although it is the third child, and the single c has none. Rows of
    // csv and tsv carry an index even when there is just one. JSON and YAML list items count from
    // zero. The HTML parser puts the missing html and body around the lone paragraph, so both are
    // in its path.
    const Case cases[] = {
        {"json", R"({"a": {"b": 1}})", "/a/b", {"/a/b"}},
        {"json2", R"({"a": {"b": 1}})", "/*", {"/a"}},
        {"yaml", "a:\n  - 1\n  - 2\n", "/a/*", {"/a/0", "/a/1"}},
        {"xml", "<a><b/><c/><b/></a>", "/a/*", {"/a/b[1]", "/a/c", "/a/b[2]"}},
        {"csv", "a\n1\n2\n", "/row", {"/row[1]", "/row[2]"}},
        {"tsv", "a\n1\n", "/row", {"/row[1]"}},
        {"html", "<p>x</p>", "//p", {"/html/body/p"}},
    };
    for (const Case& c : cases) {
      const HostDocument document = opened(c.text, c.format);
      // The document keeps the word it was opened with, so "json2" is not folded into "json".
      EXPECT_EQ(document.format(), c.format);
      EXPECT_EQ(lines_of(document, c.query), c.lines) << c.format;
    }
  });
}

TEST(InferFormat, ExtensionTable) {
  struct Case {
    const char* path;
    const char* format;  // null: none
  };
  // Letter case is ignored, and a trailing slash or "/." is dropped before the name is read. Only
  // the part after the last dot counts, so "a.tar.TOML" is toml. A name that starts with its only
  // dot has no extension, nor does one that ends in a dot. An extension with bytes that are not
  // UTF-8 matches nothing, even if it begins like a known one.
  const Case cases[] = {
      {"data.NDJSON", "jsonl"}, {"a/b.Yml", "yaml"},   {"notes.MD", "markdown"}, {"x.htm", "html"},
      {"t.txt", "text"},        {"x.json/", "json"},   {"x.json/.", "json"},     {"a.tar.TOML", "toml"},
      {"Makefile", nullptr},    {"archive.", nullptr}, {".bashrc", nullptr},     {"main.rs", nullptr},
      {"a.conllu", nullptr},    {"", nullptr},         {"/", nullptr},           {".", nullptr},
      {"a/..", nullptr},        {"x.\xff", nullptr},   {"x.JSON\xc3", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto format = infer_format(c.path);
    if (c.format == nullptr) {
      // The streamed value is evaluated only when the assertion fails, and then there is a format
      // to read.
      ASSERT_FALSE(format.has_value()) << *format;
      // The path is repeated in the message byte for byte, even when it is not valid UTF-8.
      EXPECT_EQ(format.error().message, std::string("cannot infer format from extension: ") + c.path);
    } else {
      // Comparing against a whole result makes an unexpected error a plain mismatch instead of a
      // read of a missing value.
      EXPECT_EQ(format, HostResult<std::string>(c.format));
    }
  }
}

}  // namespace
}  // namespace nilvo
