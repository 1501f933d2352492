// Locators of Document sources: per-kind paths, and the name path of sources
// reached through the adapter interface, which must end on any parent chain.

#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-mount/src/tree/mount_tree.hpp"
#include "nilvo-python/src/document/document_run.hpp"
#include "nilvo-python/src/document/document_source.hpp"
#include "nilvo-python/src/document/input_format.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo::py {
namespace {

// Every node is named "n" and is its own parent.
class SelfParentSource final : public Adapter {
 public:
  NodeId root() const override { return 0; }
  std::vector<NodeId> children(NodeId) const override { return {}; }
  std::optional<std::string> name(NodeId) const override { return "n"; }
  std::optional<NodeId> parent(NodeId node) const override { return node; }
};

// Runs on a thread of its own: each run pushes frames on the calling thread.
using nilvo::testing::on_fresh_thread;

std::vector<std::string> lines_of(const DocumentSource& source, std::string_view query) {
  auto lines = run_document_lines(source, query);
  EXPECT_TRUE(lines.has_value()) << lines.error();
  return lines ? *lines : std::vector<std::string>{};
}

TEST(Locator, MountTreeNodesAreNamedFromTheMountDown) {
  on_fresh_thread([] {
    auto fleet = parse_json_document(R"({"users": [{"name": "ann"}, {"name": "bob"}]})");
    auto cmdb = parse_yaml_document("hosts:\n  - name: a\n", false);
    ASSERT_TRUE(fleet && cmdb);
    std::vector<Mount> mounts;
    mounts.push_back(Mount{"fleet", "fleet.json", std::make_shared<const JsonAdapter>(std::move(*fleet))});
    mounts.push_back(Mount{"cmdb", "cmdb.yaml", std::make_shared<const JsonAdapter>(std::move(*cmdb))});
    auto tree = mount_tree_new(std::move(mounts));
    ASSERT_TRUE(tree.has_value()) << tree.error();
    const DocumentSource source = DocumentSource::mount_tree(std::move(*tree));
    EXPECT_EQ(lines_of(source, "/fleet/users/*"), (std::vector<std::string>{"/fleet/users/0", "/fleet/users/1"}));
    EXPECT_EQ(lines_of(source, "/cmdb/hosts/*"), (std::vector<std::string>{"/cmdb/hosts/0"}));
    EXPECT_EQ(lines_of(source, "/fleet/users/*::name"), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(document_node_locator(source, source.adapter().root()), "/");
  });
}

TEST(Locator, NamePathEndsOnACyclingParentChain) {
  const DocumentSource source = DocumentSource::other_source(std::make_shared<const SelfParentSource>());
  const std::string path = document_node_locator(source, 3);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(0, 4), "/n/n");
  EXPECT_LT(path.size(), std::size_t{1} << 20);
}

TEST(Locator, IdsOutsideTheTreeGiveTheRoot) {
  auto json = parse_input_as_format(R"({"a": {"b": 1}})", "json");
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(document_node_locator(*json, 999999), "/");
  EXPECT_EQ(document_node_locator(*json, json->adapter().root()), "/");
  auto csv = parse_input_as_format("a\n1\n", "csv");
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(document_node_locator(*csv, csv->adapter().root()), "/");
  EXPECT_EQ(document_node_locator(*csv, 999999), "/");
  auto xml = parse_input_as_format("<a><b/></a>", "xml");
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(document_node_locator(*xml, 999999), "/");
}

TEST(Locator, EachKindWritesItsOwnPath) {
  on_fresh_thread([] {
    auto json = parse_input_as_format(R"({"a": {"b": 1}})", "json");
    auto xml = parse_input_as_format("<a><b/><c/><b/></a>", "xml");
    auto csv = parse_input_as_format("a\n1\n2\n", "csv");
    auto html = parse_input_as_format("<p>x</p>", "html");
    ASSERT_TRUE(json && xml && csv && html);
    EXPECT_EQ(json->kind(), DocumentSourceKind::json_tree);
    EXPECT_EQ(xml->kind(), DocumentSourceKind::xml_tree);
    EXPECT_EQ(csv->kind(), DocumentSourceKind::delimited_table);
    EXPECT_EQ(html->kind(), DocumentSourceKind::html_tree);
    EXPECT_EQ(lines_of(*json, "/a/b"), (std::vector<std::string>{"/a/b"}));
    EXPECT_EQ(lines_of(*xml, "/a/*"), (std::vector<std::string>{"/a/b[1]", "/a/c", "/a/b[2]"}));
    EXPECT_EQ(lines_of(*csv, "/row"), (std::vector<std::string>{"/row[1]", "/row[2]"}));
    EXPECT_EQ(lines_of(*html, "//p"), (std::vector<std::string>{"/html/body/p"}));
  });
}

TEST(InferFormat, ExtensionTable) {
  struct Case {
    const char* path;
    const char* format;  // null: none
  };
  const Case cases[] = {
      {"data.NDJSON", "jsonl"}, {"a/b.Yml", "yaml"},   {"notes.MD", "markdown"}, {"x.htm", "html"},
      {"t.txt", "text"},        {"x.json/", "json"},   {"x.json/.", "json"},      {"a.tar.TOML", "toml"},
      {"Makefile", nullptr},    {"archive.", nullptr}, {".bashrc", nullptr},      {"main.rs", nullptr},
      {"a.conllu", nullptr},    {"", nullptr},         {"/", nullptr},            {".", nullptr},
      {"a/..", nullptr},        {"x.\xff", nullptr},   {"x.JSON\xc3", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto format = infer_format_from_extension(c.path);
    if (c.format == nullptr) {
      EXPECT_FALSE(format.has_value()) << *format;
    } else {
      EXPECT_EQ(format, std::optional<std::string>(c.format));
    }
  }
}

}  // namespace
}  // namespace nilvo::py
