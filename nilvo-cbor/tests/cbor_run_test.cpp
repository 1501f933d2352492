// Queries over a CBOR document, run whole through the run driver on the shared
// handle the engine holds the tree by.

#include "nilvo-cbor/src/tree/cbor_tree.hpp"
#include "nilvo-cbor/tests/cbor_bytes.hpp"

#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::hex;
using nilvo::testing::on_fresh_thread;

// {"a": {"b": 1, "c": [1(90000), "x"]}, "d": h'00ff'}
const std::string document = hex("a2 61 61 a2 61 62 01 61 63 82 c1 1a 00015f90 61 78 61 64 42 00 ff");

struct RunCase {
  std::string_view query;
  bool json2;
  std::vector<std::string> rows;  // node paths, or each value's display text after "="
};

void check(const RunCase& c) {
  SCOPED_TRACE(std::string(c.query) + (c.json2 ? " (json2)" : ""));
  auto source = parse_cbor_document(document, c.json2);
  ASSERT_TRUE(source.has_value());
  const auto& tree = static_cast<const CborAdapter&>(*source->share());
  const RunSettings settings;
  auto prepared = parse_query_for_source(c.query, {}, *source, settings);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
  auto outcome = execute_query_on_source(*prepared, *source, settings);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
  std::vector<std::string> rows;
  if (const auto* nodes = std::get_if<NodeRows>(&outcome->rows)) {
    for (NodeId node : nodes->nodes) rows.push_back(cbor_node_path(tree, node));
  } else {
    for (const Value& v : std::get<ValueRows>(outcome->rows).values) rows.push_back("=" + display_text(v));
  }
  EXPECT_EQ(rows, c.rows);
}

TEST(CborRun, QueriesWalkTheTree) {
  const RunCase cases[] = {
      {"/a/b", false, {"/a/b"}},
      {"/a/c/*", false, {"/a/c/0", "/a/c/1"}},
      {"//b", false, {"/a/b"}},
      {"/d", false, {"/d"}},
      {"/a/b::", false, {"=1"}},
      {"/d::", false, {"=00ff"}},
      {"/a/c/0::", false, {"=1970-01-02T01:00:00"}},
      {"/a/c/0::::tag", false, {"=1"}},
      {"/d::::length", false, {"=2"}},
      {"/a::::type", false, {"=map"}},
      // In json2 only containers are nodes; scalars and arrays of them are members.
      {"/*", true, {"/a"}},
      {"/a/*", true, {}},
      {"/a::b", true, {"=1"}},
      {"/a::::length", true, {"=2"}},
  };
  for (const RunCase& c : cases) on_fresh_thread([&] { check(c); });
}

}  // namespace
}  // namespace nilvo
