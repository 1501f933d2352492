/*
 * Checks the child counts that a JSON tree estimates for a step without running a query. Each test
 * parses a small text into an adapter, builds a step and compares the returned range and its
 * exactness. A finished count gives equal ends, while a cap, a further condition or a spent visit
 * budget turns it into a bound. A path that does not lead to a single node gives no estimate.
 */
#include "nilvo-json/src/tree/json_tree.hpp"

#include "nilvo-engine/src/plan/plan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

JsonAdapter read_document(std::string_view text) {
  auto got = parse_json_document(text);
  EXPECT_TRUE(got.has_value()) << text;
  // EXPECT does not leave the function, so a failed parse still needs an adapter to return; an
  // empty tree serves.
  return got ? std::move(*got) : JsonAdapter(JsonTree{});
}

// For "a" and 3 this gives {"a":0,"a":1,"a":2}. The tree keeps repeated members as separate
// children, which the counts rely on.
std::string repeated_members(std::string_view name, int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"" : "\"") + std::string(name) + "\":" + std::to_string(i);
  return text + "}";
}

ChildStep step_named(std::optional<std::string> name, bool descendant = false) {
  ChildStep step;
  step.name = std::move(name);
  step.descendant = descendant;
  return step;
}

TEST(CountEstimateTest, CapStopsTheCount) {
  JsonAdapter t = read_document(repeated_members("a", 10));
  ChildStep step = step_named("a");
  // With ten matches and a cap of 3, counting stops at the fourth, which proves the cap is passed.
  // The range is therefore 4 with no upper end.
  step.node_cap = 3;
  auto e = t.estimate_step({}, step);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->nodes, (CountRange{4, unbounded_count}));
  EXPECT_EQ(e->exactness, Exactness::bound);
  EXPECT_EQ(e->cost, CostClass::memory);
  EXPECT_EQ(e->bytes, std::nullopt);

  step.descendant = true;
  e = t.estimate_step({}, step);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->nodes, (CountRange{4, unbounded_count}));
}

TEST(CountEstimateTest, FurtherConditionsMakeACompleteCountABound) {
  // Under x there are six direct members named a, plus one inside b: 6 for children, 7 for
  // descendants, and 8 when b itself counts too.
  JsonAdapter t = read_document("{\"x\":{\"a\":1,\"a\":2,\"a\":3,\"b\":{\"a\":4},\"a\":5,\"a\":6,\"a\":7}}");
  const std::vector<std::string> path{"x"};

  ChildStep plain = step_named("a");
  auto exact = t.estimate_step(path, plain);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->nodes, (CountRange{6, 6}));
  EXPECT_EQ(exact->exactness, Exactness::exact);

  ChildStep deep = step_named("a", true);
  auto all = t.estimate_step(path, deep);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->nodes, (CountRange{7, 7}));
  EXPECT_EQ(all->exactness, Exactness::exact);

  Value literal = Value::integer(1);
  ChildStep with_predicate = deep;
  // The predicate is not evaluated by the estimate. It may reject each of the 7 candidates, so the
  // low end drops to 0 and 7 stays as the high end. The step holds a pointer to the literal, which
  // must outlive the call.
  with_predicate.predicates.push_back(StepPredicate{StepPredicateKind::property_equals, "v", &literal});
  auto bound = t.estimate_step(path, with_predicate);
  ASSERT_TRUE(bound.has_value());
  EXPECT_EQ(bound->nodes, (CountRange{0, 7}));
  EXPECT_EQ(bound->exactness, Exactness::bound);

  ChildStep with_trait = deep;
  with_trait.traits.push_back("scalar");
  auto trait_bound = t.estimate_step(path, with_trait);
  ASSERT_TRUE(trait_bound.has_value());
  EXPECT_EQ(trait_bound->nodes, (CountRange{0, 7}));

  // No name counts every child; the node reached is never counted.
  auto any = t.estimate_step(path, step_named(std::nullopt, true));
  ASSERT_TRUE(any.has_value());
  EXPECT_EQ(any->nodes, (CountRange{8, 8}));
}

TEST(CountEstimateTest, PathMustSelectExactlyOneChild) {
  JsonAdapter t = read_document("{\"a\":{\"b\":1},\"a\":{\"b\":2},\"c\":[{}]}");
  // Two members named a make the path ambiguous and z matches nothing; both give no estimate, not
  // a zero.
  EXPECT_EQ(t.estimate_step(std::vector<std::string>{"a"}, step_named("b")), std::nullopt);
  EXPECT_EQ(t.estimate_step(std::vector<std::string>{"z"}, step_named("b")), std::nullopt);
  // "0" picks the array's first item, an empty object, so the result is an exact zero.
  auto through_index = t.estimate_step(std::vector<std::string>{"c", "0"}, step_named(std::nullopt));
  ASSERT_TRUE(through_index.has_value());
  EXPECT_EQ(through_index->nodes, (CountRange{0, 0}));
  EXPECT_EQ(through_index->exactness, Exactness::exact);
}

TEST(CountEstimateTest, VisitBudgetStopsHugeWalks) {
  // 2,000,001 nodes below the root: the budget runs out with one entry left.
  std::string text = "[";
  text.reserve(2 * 2'000'001 + 2);
  for (int i = 0; i < 2'000'001; ++i) text += i ? ",0" : "0";
  text += "]";
  JsonAdapter t = read_document(text);
  auto e = t.estimate_step({}, step_named(std::nullopt, true));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->nodes, (CountRange{2'000'000, unbounded_count}));
  EXPECT_EQ(e->exactness, Exactness::bound);
}

}  // namespace
}  // namespace nilvo
