/*
 * Checks how a parsed query is priced step by step, how the step estimates fold into one total,
 * and how a budget accepts or refuses that total. The pricing tests run price_plan against a
 * DriverSource, which answers with a preset estimate and records the scopes and steps it was asked
 * about, so a test can compare the plan with the questions behind it. The folding test and the
 * table of refusals build their plans and estimates by hand, without a source. Throughout, an
 * empty optional stands for an unknown scope, estimate or total.
 */
#include "nilvo-engine/src/plan/plan.hpp"

#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::DriverSource;
using nilvo::testing::exactly;
using nilvo::testing::parse_text;

using Scope = std::vector<std::string>;

TEST(PricePlan, TheScopeGrowsOnlyOverPlainNamedChildSteps) {
  auto plain = parse_text("/a/b/c");
  ASSERT_TRUE(plain);
  DriverSource source;
  source.estimate = exactly(2);
  PricedPlan plan = price_plan(*plain, source);
  // The scope of a step is the list of names before it. The first step is asked under an empty
  // list, which is a known scope and not the same as an absent one.
  EXPECT_EQ(source.estimate_scopes, (std::vector<Scope>{{}, {"a"}, {"a", "b"}}));
  ASSERT_EQ(plan.paths.size(), 1u);
  EXPECT_TRUE(plan.paths[0].anchored);
  ASSERT_EQ(plan.paths[0].steps.size(), 3u);
  EXPECT_EQ(plan.paths[0].steps[2].name, "c");
  EXPECT_EQ(plan.paths[0].steps[2].scope, (Scope{"a", "b"}));
  EXPECT_EQ(plan.paths[0].steps[2].axis, PlanAxis::child);

  // A descendant step is priced, but the scope after it is unknown.
  auto deep = parse_text("/a//b/c");
  ASSERT_TRUE(deep);
  DriverSource other;
  other.estimate = exactly(4);
  PricedPlan deep_plan = price_plan(*deep, other);
  // Three steps but two questions: b is asked under "a", while c has no known scope and is
  // therefore not asked about.
  EXPECT_EQ(other.estimate_scopes, (std::vector<Scope>{{}, {"a"}}));
  ASSERT_EQ(deep_plan.paths[0].steps.size(), 3u);
  EXPECT_EQ(deep_plan.paths[0].steps[1].axis, PlanAxis::descendant);
  EXPECT_FALSE(deep_plan.paths[0].steps[2].scope.has_value());
  EXPECT_FALSE(deep_plan.paths[0].steps[2].estimate.has_value());
  // The unpriced last step is a plain named child: it does not spoil the total,
  // and the path reaches what its last priced step reaches.
  auto total = total_estimate(deep_plan);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(total->nodes, (CountRange{4, 4}));
}

TEST(PricePlan, EveryEstimateGetsTheCapsAndSeesTheConditions) {
  auto query = parse_text("/a[1][2]/b");
  ASSERT_TRUE(query);
  DriverSource source;
  source.estimate = exactly(1);
  PricedPlan plan = price_plan(*query, source, PlanCaps{10, 20});
  // The predicates leave the scope after the first step unknown.
  ASSERT_EQ(source.estimate_steps.size(), 1u);
  const ChildStep& step = source.estimate_steps[0];
  EXPECT_EQ(step.node_cap, 10u);
  EXPECT_EQ(step.byte_cap, 20u);
  EXPECT_EQ(step.predicates.size(), 2u);
  // The source receives the two predicates themselves, while the plan keeps just their count.
  EXPECT_EQ(plan.paths[0].steps[0].predicates, 2u);
  EXPECT_FALSE(plan.paths[0].steps[1].scope.has_value());

  // No estimate is set on this source, yet it is still asked once: whether a step is asked about
  // does not depend on getting an answer.
  DriverSource uncapped;
  price_plan(*query, uncapped);
  ASSERT_EQ(uncapped.estimate_steps.size(), 1u);
  EXPECT_FALSE(uncapped.estimate_steps[0].node_cap.has_value());
  EXPECT_FALSE(uncapped.estimate_steps[0].byte_cap.has_value());
}

TEST(PricePlan, WalksGroupsAndNegatedTraits) {
  // A walk is not priced, and so the plan has no total.
  auto walk = parse_text("*//age");
  ASSERT_TRUE(walk);
  DriverSource walked;
  walked.estimate = exactly(3);
  PricedPlan walk_plan = price_plan(*walk, walked);
  EXPECT_TRUE(walked.estimate_steps.empty());
  ASSERT_EQ(walk_plan.paths.size(), 1u);
  ASSERT_EQ(walk_plan.paths[0].steps.size(), 1u);
  EXPECT_EQ(walk_plan.paths[0].steps[0].axis, PlanAxis::walk);
  EXPECT_FALSE(total_estimate(walk_plan).has_value());

  // A group is another step kind: every scope after it is unknown.
  auto grouped = parse_text("(/a)*/b/c");
  ASSERT_TRUE(grouped);
  DriverSource group_source;
  group_source.estimate = exactly(3);
  PricedPlan group_plan = price_plan(*grouped, group_source);
  EXPECT_TRUE(group_source.estimate_steps.empty());
  // The group has no entry of its own in the plan; the two steps are b and c, both unpriced
  // because they come after it.
  ASSERT_EQ(group_plan.paths[0].steps.size(), 2u);
  for (const StepPlan& step : group_plan.paths[0].steps) {
    EXPECT_FALSE(step.scope.has_value()) << *step.name;
    EXPECT_FALSE(step.estimate.has_value()) << *step.name;
  }

  // "<!x>" requires no trait, yet the step is priced and the source sees the test.
  auto negated = parse_text("/a<!x>");
  ASSERT_TRUE(negated);
  DriverSource traited;
  traited.estimate = exactly(2);
  PricedPlan negated_plan = price_plan(*negated, traited);
  ASSERT_EQ(traited.estimate_steps.size(), 1u);
  EXPECT_EQ(traited.estimate_steps[0].traits, (std::vector<std::string>{"!x"}));
  // The plan lists the traits a step requires, so the negated one is left out here although the
  // source was given it as "!x".
  EXPECT_TRUE(negated_plan.paths[0].steps[0].traits.empty());
  ASSERT_TRUE(negated_plan.paths[0].steps[0].estimate.has_value());
  EXPECT_EQ(negated_plan.paths[0].steps[0].estimate->nodes, (CountRange{2, 2}));
}

// Makes a named child step without predicates, so that in the folding test only the estimate
// differs from step to step.
StepPlan priced(CostEstimate e) {
  StepPlan s;
  s.estimate = e;
  s.axis = PlanAxis::child;
  s.name = "n";
  return s;
}

// Bytes and requests are left absent unless given, which means unknown and not zero.
CostEstimate estimate(std::uint64_t low, std::uint64_t high, CostClass cost, Exactness exactness,
                      std::optional<CountRange> bytes = std::nullopt, std::optional<std::uint32_t> requests = {}) {
  CostEstimate e;
  e.nodes = {low, high};
  e.cost = cost;
  e.exactness = exactness;
  e.bytes = bytes;
  e.requests = requests;
  return e;
}

TEST(TotalEstimate, FoldsPathsByTheirLastStepAndAddsAcrossPaths) {
  PricedPlan plan;
  PathPlan first;
  first.steps.push_back(priced(estimate(100, 100, CostClass::memory, Exactness::exact, CountRange{10, 20}, 1)));
  first.steps.push_back(priced(estimate(5, 6, CostClass::remote, Exactness::bound, CountRange{1, 2})));
  PathPlan second;
  second.steps.push_back(priced(estimate(1, unbounded_count, CostClass::local, Exactness::exact, std::nullopt, 2)));
  plan.paths = {first, second};
  // The first path counts by its last step, 5 to 6 nodes, and its earlier 100 is ignored; adding
  // the second path's low end of 1 gives 6. Bytes add up over the steps, 10 + 1 and 20 + 2, and
  // requests give 1 + 2; a step that reports neither adds nothing. One remote step and one bound
  // step are enough to set the cost and exactness of the whole.
  auto total = total_estimate(plan);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(total->nodes, (CountRange{6, unbounded_count}));  // unbounded stays unbounded
  EXPECT_EQ(total->bytes, (CountRange{11, 22}));
  EXPECT_EQ(total->requests, 3u);
  EXPECT_EQ(total->cost, CostClass::remote);
  EXPECT_EQ(total->exactness, Exactness::bound);

  // A step with a predicate and no estimate makes the whole total unknown.
  StepPlan filtered;
  filtered.axis = PlanAxis::child;
  filtered.name = "x";
  filtered.predicates = 1;
  // The plan holds its own copies of the paths, so the step is added there and not to the local
  // variable second.
  plan.paths[1].steps.push_back(filtered);
  EXPECT_FALSE(total_estimate(plan).has_value());
  // So does a plan without any path, and a path with no priced step.
  EXPECT_FALSE(total_estimate(PricedPlan{}).has_value());
  PricedPlan bare;
  bare.paths.emplace_back();
  EXPECT_FALSE(total_estimate(bare).has_value());
}

TEST(CheckBudget, RefusalsInTheirOrder) {
  struct Case {
    // Written in the order node cap, byte cap, request cap, strict flag; {} leaves a cap unset.
    Budget budget;
    std::optional<CostEstimate> total;
    std::optional<std::string> refusal;
  };
  const auto nodes = [](std::uint64_t low, std::uint64_t high) {
    return estimate(low, high, CostClass::memory, Exactness::bound);
  };
  const auto with_bytes = [](std::uint64_t low, std::uint64_t high) {
    return estimate(1, 1, CostClass::memory, Exactness::bound, CountRange{low, high});
  };
  // The low end of a range is tested before the high end. A range of 3 to 9 nodes fails a cap of 2
  // with "at least 3", fails a cap of 5 with "up to 9", and passes a cap of 9, since a cap may be
  // reached. When both ends are equal the message gives the single number. An unbounded high end
  // is refused only by a strict budget. An unknown request count passes even a cap of 0.
  const Case cases[] = {
      {Budget{10, {}, {}, false}, std::nullopt, std::nullopt},
      {Budget{10, {}, {}, true}, std::nullopt,
       "the plan's cost is unknown (no estimator answers) and the budget is strict"},
      {Budget{2, {}, {}, false}, nodes(3, 3), "the plan estimates 3 nodes; the budget allows 2"},
      {Budget{2, {}, {}, false}, nodes(3, 9), "the plan reaches at least 3 nodes; the budget allows 2"},
      {Budget{5, {}, {}, false}, nodes(3, 9), "the plan estimates up to 9 nodes; the budget allows 5"},
      {Budget{5, {}, {}, false}, nodes(3, unbounded_count), std::nullopt},
      {Budget{5, {}, {}, true}, nodes(3, unbounded_count),
       "the plan's nodes are unbounded (at least 3) and the budget is strict"},
      {Budget{9, {}, {}, false}, nodes(3, 9), std::nullopt},
      // Nodes are checked before bytes.
      {Budget{0, 10, {}, false}, with_bytes(50, 50), "the plan estimates 1 nodes; the budget allows 0"},
      {Budget{{}, 10, {}, false}, with_bytes(50, 50), "the plan estimates 50 bytes; the budget allows 10"},
      {Budget{{}, 10, {}, false}, with_bytes(20, 60), "the plan reaches at least 20 bytes; the budget allows 10"},
      {Budget{{}, 30, {}, false}, with_bytes(20, 60), "the plan estimates up to 60 bytes; the budget allows 30"},
      {Budget{{}, 30, {}, true}, with_bytes(20, unbounded_count),
       "the plan's bytes are unbounded (at least 20) and the budget is strict"},
      // Without a byte range the byte cap has nothing to test.
      {Budget{{}, 1, {}, true}, nodes(1, 1), std::nullopt},
      {Budget{{}, {}, 2, false}, estimate(1, 1, CostClass::remote, Exactness::exact, std::nullopt, 3),
       "the plan makes 3 requests; the budget allows 2"},
      {Budget{{}, {}, 3, false}, estimate(1, 1, CostClass::remote, Exactness::exact, std::nullopt, 3), std::nullopt},
      {Budget{{}, {}, 0, false}, nodes(1, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_budget_total(c.budget, c.total), c.refusal) << c.refusal.value_or("(passes)");
  }
}

TEST(CheckBudget, ReadsThePlansTotal) {
  auto query = parse_text("/a");
  ASSERT_TRUE(query);
  DriverSource source;
  source.estimate = exactly(3);
  // The node cap of 2 goes to the source with the question, but this source still answers 3 and
  // the plan keeps that number. The refusal below therefore comes from the budget and not from the
  // cap.
  PricedPlan plan = price_plan(*query, source, PlanCaps{2, std::nullopt});
  EXPECT_EQ(check_budget(Budget{2, {}, {}, false}, plan), "the plan estimates 3 nodes; the budget allows 2");
  EXPECT_EQ(check_budget(Budget{3, {}, {}, false}, plan), std::nullopt);
  DriverSource silent;  // no estimator answers
  PricedPlan unknown = price_plan(*query, silent);
  // An unknown total is refused on strictness alone: neither budget here sets a cap, and only the
  // strict one objects.
  EXPECT_EQ(check_budget(Budget{{}, {}, {}, false}, unknown), std::nullopt);
  EXPECT_EQ(check_budget(Budget{{}, {}, {}, true}, unknown),
            "the plan's cost is unknown (no estimator answers) and the budget is strict");
}

}  // namespace
}  // namespace nilvo
