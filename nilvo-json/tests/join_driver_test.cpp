// The evaluation driver's correlation over a JSON document: inner and outer
// joins on an equal member, and a joined expression that yields values.

#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::parse_text;
using nilvo::testing::RunFrameScope;

// Holds one document whose two arrays share a single x value, 2, so an equality join has exactly
// one matching pair: the second item of a with the first item of b.
class JsonJoins : public ::testing::Test {
 protected:
  // The member doc is initialised before this body runs, so its nodes can be looked up here. If a
  // member were missing, at(0) would throw instead of reading past the end.
  JsonJoins() {
    const NodeId root = doc.root();
    a_items = doc.children(json_children_named(doc.tree(), root, "a").at(0));
    b_items = doc.children(json_children_named(doc.tree(), root, "b").at(0));
  }

  // Each run starts with a fresh JoinState, so nothing carries over between queries. Text that
  // does not parse gives a default EvalResult.
  EvalResult run(const std::string& text) {
    std::optional<Query> query = parse_text(text);
    if (!query) return {};
    JoinState state;
    return evaluate_query(*query, doc, doc.root(), state, nullptr);
  }

  static JsonAdapter read(std::string_view text) {
    auto got = parse_json_document(text);
    EXPECT_TRUE(got.has_value()) << text;
    return got ? std::move(*got) : JsonAdapter(JsonTree{});
  }

  // Declared before doc, so it is set up first and destroyed last.
  RunFrameScope frame;
  JsonAdapter doc = read(R"({"a":[{"x":1},{"x":2}],"b":[{"x":2},{"x":3}]})");
  std::vector<NodeId> a_items;
  std::vector<NodeId> b_items;
};

TEST_F(JsonJoins, AnInnerJoinKeepsTheItemsWithAWitness) {
  ASSERT_EQ(a_items.size(), 2u);
  ASSERT_EQ(b_items.size(), 2u);
  // The condition compares x of the b item with x of the a item. For x = 1 there is no partner, so
  // just a_items[1] with x = 2 survives, bound to b_items[0].
  const EvalResult result = run("/a/* <=> /b/*[::x = _::x]");
  EXPECT_FALSE(result.value_result_flag);
  ASSERT_EQ(result.capsae.size(), 1u);
  EXPECT_EQ(result.capsae[0].anchor, a_items[1]);
  EXPECT_EQ(result.capsae[0].bound, (std::vector<BoundNode>{{true, b_items[0]}}));
  EXPECT_EQ(current_frame().source_error, std::nullopt);
}

TEST_F(JsonJoins, AnOuterJoinKeepsEveryItemAndBindsNoneWithoutAWitness) {
  const EvalResult result = run("/a/* <=>? /b/*[::x = _::x]");
  ASSERT_EQ(result.capsae.size(), 2u);
  EXPECT_EQ(result.capsae[0].anchor, a_items[0]);
  // The flag must be read before the id: 0 is also the id of the root, and with false it means
  // that nothing was bound.
  EXPECT_EQ(result.capsae[0].bound, (std::vector<BoundNode>{{false, 0}}));
  EXPECT_EQ(result.capsae[1].anchor, a_items[1]);
  EXPECT_EQ(result.capsae[1].bound, (std::vector<BoundNode>{{true, b_items[0]}}));
}

TEST_F(JsonJoins, AJoinedExpressionOfValuesBindsNothing) {
  // As an inner expression it drops every item, as an outer one it binds none.
  EXPECT_TRUE(run("/a/* <=> /b/*::x").capsae.empty());
  // The expression ::x yields numbers, not nodes, so there is nothing to bind even though values
  // exist. Both a items stay, and this does not count as a source error.
  const EvalResult outer = run("/a/* <=>? /b/*::x");
  ASSERT_EQ(outer.capsae.size(), 2u);
  for (const Capsa& capsa : outer.capsae) EXPECT_EQ(capsa.bound, (std::vector<BoundNode>{{false, 0}}));
  EXPECT_EQ(current_frame().source_error, std::nullopt);
}

}  // namespace
}  // namespace nilvo
