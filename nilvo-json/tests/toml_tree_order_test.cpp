// Queries over a TOML tree through the run driver: the nodes come back in the
// order the document first writes their keys, as the decoded value has them.

#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

// Parses, prepares and runs the query, then turns each result node into its path. ASSERT macros
// need a void function, so each step records its failure with EXPECT and returns the empty list
// before the missing result is read.
std::vector<std::string> run_paths(std::string_view query, std::string_view document) {
  std::vector<std::string> paths;
  auto tree = parse_toml_document(document, false);
  // error() may be read only after a failed parse, so on success the message is an empty text.
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error());
  if (!tree) return paths;
  const RunSettings settings;
  auto prepared = parse_query_for_source(query, {}, *tree, settings);
  EXPECT_TRUE(prepared.has_value()) << (prepared ? "" : prepared.error().display());
  if (!prepared) return paths;
  auto outcome = execute_query_on_source(*prepared, *tree, settings);
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().display());
  if (!outcome) return paths;
  const auto* rows = std::get_if<NodeRows>(&outcome->rows);
  EXPECT_NE(rows, nullptr);
  if (rows == nullptr) return paths;
  for (NodeId node : rows->nodes) paths.push_back(json_node_path(tree->tree(), node));
  return paths;
}

// Member names of the decoded value at the top, or under `key`.
std::vector<std::string> decoded_names(std::string_view document, std::string_view key = {}) {
  std::vector<std::string> names;
  std::optional<Value> value = parse_toml_value(document);
  EXPECT_TRUE(value.has_value());
  if (!value) return names;
  const Value* at = &*value;
  if (!key.empty()) {
    // Cleared so that a missing key is caught below instead of listing the top-level names. The
    // pointer looks into value, which has to outlive it.
    at = nullptr;
    for (const Field& f : value->as_record())
      if (f.name == key) at = &f.value;
    EXPECT_NE(at, nullptr) << key;
    if (at == nullptr) return names;
  }
  for (const Field& f : at->as_record()) names.push_back(f.name);
  return names;
}

TEST(TomlTreeRun, ChildrenInFirstWrittenOrder) {
  struct Case {
    std::string_view query;
    std::string_view document;
    std::vector<std::string> paths;
  };
  // In the second case the header [a.b] writes b under a before [a] adds d, so b comes first. In
  // the last two, [t.u] coming after [s] does not move t behind s, and u follows z under t.
  const Case cases[] = {
      {"/*", "b = 1\na = 2\n", {"/b", "/a"}},
      {"/a/*", "[a.b]\nc = 1\n[a]\nd = 2\n", {"/a/b", "/a/d"}},
      {"/*", "[t]\nz = 1\n[s]\nx = 3\n[t.u]\ny = 2\n", {"/t", "/s"}},
      {"/t/*", "[t]\nz = 1\n[s]\nx = 3\n[t.u]\ny = 2\n", {"/t/z", "/t/u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " on " + std::string(c.document));
    on_fresh_thread([&] { EXPECT_EQ(run_paths(c.query, c.document), c.paths); });
  }
}

// The header [a.b] already writes a, so a precedes z although [a] itself comes after [z]. Tree and
// decoded value are held to the same lists, at the top and under a.
TEST(TomlTreeRun, TreeAndDecodeAgree) {
  const std::string_view text = "[a.b]\nc = 1\n[z]\ny = 1\n[a]\nd = 2\n";
  on_fresh_thread([&] {
    EXPECT_EQ(run_paths("/*", text), (std::vector<std::string>{"/a", "/z"}));
    EXPECT_EQ(decoded_names(text), (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(run_paths("/a/*", text), (std::vector<std::string>{"/a/b", "/a/d"}));
    EXPECT_EQ(decoded_names(text, "a"), (std::vector<std::string>{"b", "d"}));
  });
}

TEST(TomlTreeRun, KeyDefinedTwiceIsTheReadersError) {
  // The first text repeats a plain key, the second a table header.
  for (std::string_view text : {"b = 1\nb = 2\n", "[a]\nx = 1\n[a]\ny = 2\n"}) {
    SCOPED_TRACE(std::string(text));
    auto tree = parse_toml_document(text, false);
    ASSERT_FALSE(tree.has_value());
    EXPECT_TRUE(tree.error().starts_with("TOML parse error at line ")) << tree.error();
  }
}

}  // namespace
}  // namespace nilvo
