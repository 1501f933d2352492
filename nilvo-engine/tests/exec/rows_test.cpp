#include "nilvo-engine/src/exec/eval/eval.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace nilvo {
namespace {

Capsa at(NodeId node) { return new_capsa(node, std::nullopt); }
Capsa holding(NodeId node, Value value) { return new_capsa(node, std::move(value)); }

TEST(RowsFromResults, NodesOnlyWhileEveryCapsaStandsForItsNode) {
  auto nodes = rows_from_results({at(4), at(2), at(4)}, false);
  ASSERT_TRUE(std::holds_alternative<NodeRows>(nodes));
  EXPECT_EQ(std::get<NodeRows>(nodes).nodes, (std::vector<NodeId>{4, 2, 4}));
  // Every capsa gives its anchor, however many stand at one node.
  auto repeated = rows_from_results({at(7), at(7), at(7)}, false);
  ASSERT_TRUE(std::holds_alternative<NodeRows>(repeated));
  EXPECT_EQ(std::get<NodeRows>(repeated).nodes, (std::vector<NodeId>{7, 7, 7}));

  // An empty result is nodes unless the flag asks for values.
  auto empty = rows_from_results({}, false);
  ASSERT_TRUE(std::holds_alternative<NodeRows>(empty));
  EXPECT_TRUE(std::get<NodeRows>(empty).nodes.empty());
  auto empty_values = rows_from_results({}, true);
  ASSERT_TRUE(std::holds_alternative<ValueRows>(empty_values));
  EXPECT_TRUE(std::get<ValueRows>(empty_values).values.empty());
}

TEST(RowsFromResults, OneValueMakesEveryRowAValue) {
  auto rows = rows_from_results({at(1), holding(2, Value::integer(5)), at(3)}, false);
  ASSERT_TRUE(std::holds_alternative<ValueRows>(rows));
  const auto& values = std::get<ValueRows>(rows).values;
  ASSERT_EQ(values.size(), 3u);
  EXPECT_TRUE(values[0].is_null());
  ASSERT_EQ(values[1].tag(), ValueTag::Integer);
  EXPECT_EQ(values[1].as_int(), 5);
  EXPECT_TRUE(values[2].is_null());

  // The flag alone turns nodes into Null values, one per node.
  auto flagged = rows_from_results({at(1), at(2)}, true);
  ASSERT_TRUE(std::holds_alternative<ValueRows>(flagged));
  const auto& nulls = std::get<ValueRows>(flagged).values;
  ASSERT_EQ(nulls.size(), 2u);
  EXPECT_TRUE(nulls[0].is_null());
  EXPECT_TRUE(nulls[1].is_null());
}

}  // namespace
}  // namespace nilvo
