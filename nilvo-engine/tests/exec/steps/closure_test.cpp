#include "nilvo-engine/src/exec/steps/closure.hpp"

#include "nilvo-engine/src/exec/steps/closure_limit.hpp"
#include "nilvo-engine/tests/exec/steps/closure_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::testing {
namespace {

const std::string too_far_32 =
    "quantifier bound reached at round 32 with edges still to take \u2014 the closure would be silently "
    "incomplete; raise --quantifier-bound";

// The end node of each path, in result order.
std::vector<NodeId> ends(const std::vector<PathRecord>& paths) {
  std::vector<NodeId> out;
  for (const PathRecord& p : paths) out.push_back(p.current);
  return out;
}

std::vector<NodeId> range(NodeId from, NodeId to) {
  std::vector<NodeId> out;
  for (NodeId i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// Bound checks come before any walking: a refused group evaluates nothing.
TEST(BoundedClosure, CeilingAndMinimumAgainstTheBound) {
  struct Case {
    std::int64_t min;
    std::optional<std::int64_t> max;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {1, 40, "the pattern's explicit ceiling (40) exceeds the quantifier bound (32); raise --quantifier-bound"},
      {1, 32, std::nullopt},
      {0, 0, std::nullopt},
      {33, std::nullopt, "the pattern's minimum (33) exceeds the quantifier bound (32); raise --quantifier-bound"},
      {32, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ";" + (c.max ? std::to_string(*c.max) : "-"));
    FrameScope frame;
    ClosureGraph source = chain_source(20);
    StandIns stand;
    GroupStep group = group_of(child_hop(), c.min, c.max);
    add_condition(group);
    const StepServices services = stand.services();
    const BoundNode bound[] = {{true, 1}};
    std::vector<PathRecord> out = bounded_closure_step(source, group, start_path(1), EvalEnv{nullptr, bound, nullptr},
                                                       services);
    EXPECT_EQ(run_error(), c.error);
    if (c.error) {
      EXPECT_TRUE(out.empty());
      EXPECT_TRUE(stand.log.hops_from.empty());
      EXPECT_TRUE(stand.log.predicates_at.empty());
    } else {
      EXPECT_FALSE(stand.log.hops_from.empty() && stand.log.predicates_at.empty());
    }
  }
}

// The tree stores the quantifier signed; a negative count is refused, not wrapped.
TEST(BoundedClosure, NegativeCountsAreRefused) {
  ClosureGraph source = chain_source(3);
  StandIns stand;
  const StepServices services = stand.services();
  {
    FrameScope frame;
    EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), -1, std::nullopt), start_path(1), {}, services)
                    .empty());
    EXPECT_EQ(run_error(), "the pattern's minimum (-1) is negative; a quantifier counts rounds from 0");
  }
  {
    FrameScope frame;
    EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), 0, -5), start_path(1), {}, services).empty());
    EXPECT_EQ(run_error(), "the pattern's explicit ceiling (-5) is negative; a quantifier counts rounds from 0");
  }
  EXPECT_TRUE(stand.log.hops_from.empty());
}

TEST(BoundedClosure, PlusAlongALongChainFailsAtTheBound) {
  FrameScope frame;
  ClosureGraph source = chain_source(40);
  StandIns stand;
  std::vector<PathRecord> out =
      bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {}, stand.services());
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(run_error(), too_far_32);
  // 32 rounds of one path each, then the probe stops at its first extension.
  EXPECT_EQ(stand.log.hops_from, range(1, 33));
}

TEST(BoundedClosure, ShortChainEndsQuietlyWithEveryLength) {
  FrameScope frame;
  ClosureGraph source = chain_source(20);
  StandIns stand;
  std::vector<PathRecord> out =
      bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {}, stand.services());
  EXPECT_EQ(run_error(), std::nullopt);
  ASSERT_EQ(ends(out), range(2, 20));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].visited, range(1, i + 2));
    ASSERT_TRUE(out[i].last_edge);
    EXPECT_EQ(*out[i].last_edge, (PathEdge{"[child]", i + 1, i + 2}));
  }
  // The frontier empties in round 20: node 20 has no child, and no probe follows.
  EXPECT_EQ(stand.log.hops_from, range(1, 20));
}

TEST(BoundedClosure, CeilingWithHopsLeftIsNoError) {
  FrameScope frame;
  ClosureGraph source = chain_source(20);
  StandIns stand;
  std::vector<PathRecord> out =
      bounded_closure_step(source, group_of(child_hop(), 2, 5), start_path(1), {}, stand.services());
  EXPECT_EQ(run_error(), std::nullopt);
  EXPECT_EQ(ends(out), range(3, 6));
  EXPECT_EQ(stand.log.hops_from, range(1, 5));  // round 1 is walked, not returned; no probe
}

TEST(BoundedClosure, RingUnderStarEndsQuietly) {
  FrameScope frame;
  ClosureGraph source;
  source.link(1, "next", 2).link(2, "next", 3).link(3, "next", 1);
  StandIns stand;
  std::vector<PathRecord> out =
      bounded_closure_step(source, group_of(link_hop(), 0, std::nullopt), start_path(1), {}, stand.services());
  EXPECT_EQ(run_error(), std::nullopt);
  ASSERT_EQ(ends(out), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(out.back().visited, (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(stand.log.hops_from, (std::vector<NodeId>{1, 2, 3}));
}

TEST(BoundedClosure, ZeroRounds) {
  ClosureGraph source = chain_source(3);
  source.trait(1, "start");
  {
    // {0}: the start path when it passes, no walking, no probe.
    FrameScope frame;
    StandIns stand;
    GroupStep group = group_of(child_hop(), 0, 0);
    group.traits = {{"start"}};
    EXPECT_EQ(ends(bounded_closure_step(source, group, start_path(1), {}, stand.services())),
              (std::vector<NodeId>{1}));
    group.traits = {{"other"}};
    EXPECT_TRUE(bounded_closure_step(source, group, start_path(1), {}, stand.services()).empty());
    EXPECT_TRUE(stand.log.hops_from.empty());
    EXPECT_EQ(run_error(), std::nullopt);
  }
  {
    // `*` under bound 0 probes the start once.
    FrameScope frame(FrameScope::bound(0));
    StandIns stand;
    EXPECT_TRUE(
        bounded_closure_step(source, group_of(child_hop(), 0, std::nullopt), start_path(1), {}, stand.services())
            .empty());
    EXPECT_EQ(run_error(),
              "quantifier bound reached at round 0 with edges still to take \u2014 the closure would be silently "
              "incomplete; raise --quantifier-bound");
    EXPECT_EQ(stand.log.hops_from, (std::vector<NodeId>{1}));
  }
  {
    // ... and from a node without edges the probe finds nothing: the start alone.
    FrameScope frame(FrameScope::bound(0));
    StandIns stand;
    EXPECT_EQ(ends(bounded_closure_step(source, group_of(child_hop(), 0, std::nullopt), start_path(3), {},
                                        stand.services())),
              (std::vector<NodeId>{3}));
    EXPECT_EQ(run_error(), std::nullopt);
  }
}

TEST(BoundedClosure, ShortestAndLongest) {
  // Chain 1..8; nodes 4, 5 and 7 carry "hit", the start carries it too.
  ClosureGraph source = chain_source(8);
  for (NodeId n : {1, 4, 5, 7}) source.trait(n, "hit");
  struct Case {
    std::int64_t min;
    std::optional<std::int64_t> max;
    Reach reach;
    std::vector<NodeId> ends;
    std::vector<NodeId> hops;
  };
  const std::vector<Case> cases = {
      {1, 6, Reach::None, {4, 5, 7}, range(1, 6)},
      {1, 6, Reach::Question, {4}, range(1, 3)},
      // The admitted start wins, but the rounds still run until one admits a path.
      {0, 6, Reach::Question, {1}, range(1, 3)},
      {0, 6, Reach::Bang, {7}, range(1, 6)},
      {1, 3, Reach::Bang, {4}, range(1, 3)},
      {1, 2, Reach::Question, {}, range(1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + " reach " + std::to_string(static_cast<int>(c.reach)));
    FrameScope frame;
    StandIns stand;
    GroupStep group = group_of(child_hop(), c.min, c.max, c.reach);
    group.traits = {{"hit"}};
    EXPECT_EQ(ends(bounded_closure_step(source, group, start_path(1), {}, stand.services())), c.ends);
    EXPECT_EQ(stand.log.hops_from, c.hops);
    EXPECT_EQ(run_error(), std::nullopt);
  }
}

TEST(BoundedClosure, ShortestWithoutCeilingStillProbes) {
  FrameScope frame;
  ClosureGraph source = chain_source(40);
  source.trait(1, "hit");
  StandIns stand;
  GroupStep group = group_of(child_hop(), 0, std::nullopt, Reach::Question);
  group.traits = {{"hit"}};
  EXPECT_TRUE(bounded_closure_step(source, group, start_path(1), {}, stand.services()).empty());
  EXPECT_EQ(run_error(), too_far_32);
}

TEST(BoundedClosure, DuplicatePathsKeepTheFirstAlternativesMarks) {
  FrameScope frame;
  ClosureGraph source = chain_source(3);
  StandIns stand;
  GroupStep group = group_of(mark_step("first"), 1, 2);
  group.alternatives[0].push_back(child_hop());
  group.alternatives.emplace_back();
  group.alternatives[1].push_back(mark_step("second"));
  group.alternatives[1].push_back(child_hop());
  std::vector<PathRecord> out = bounded_closure_step(source, group, start_path(1), {}, stand.services());
  ASSERT_EQ(ends(out), (std::vector<NodeId>{2, 3}));
  EXPECT_EQ(out[0].marks, (std::vector<Mark>{{"first", 1}}));
  EXPECT_EQ(out[1].marks, (std::vector<Mark>{{"first", 1}, {"first", 2}}));
  // Round 2 expands the one kept path by both alternatives again.
  EXPECT_EQ(stand.log.hops_from, (std::vector<NodeId>{1, 1, 2, 2}));
  EXPECT_EQ(stand.log.marks_seen, (std::vector<std::size_t>{1, 1, 2, 2}));
}

TEST(BoundedClosure, AnEarlierErrorStaysTheRunsError) {
  FrameScope frame;
  record_source_error("earlier failure");
  ClosureGraph source = chain_source(40);
  StandIns stand;
  EXPECT_TRUE(
      bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {}, stand.services())
          .empty());
  EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), 1, 40), start_path(1), {}, stand.services()).empty());
  EXPECT_EQ(run_error(), "earlier failure");
}

TEST(BoundedClosure, TheSourceHintIsTheBoundWhenTheRunSetsNone) {
  ClosureGraph source = chain_source(20);
  source.hint = 5;
  StandIns stand;
  const StepServices services = stand.services();
  {
    FrameScope frame;
    EXPECT_TRUE(
        bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {}, services).empty());
    EXPECT_EQ(run_error(),
              "quantifier bound reached at round 5 with edges still to take \u2014 the closure would be silently "
              "incomplete; raise --quantifier-bound");
  }
  {
    FrameScope frame;
    bounded_closure_step(source, group_of(child_hop(), 1, 6), start_path(1), {}, services);
    EXPECT_EQ(run_error(),
              "the pattern's explicit ceiling (6) exceeds the quantifier bound (5); raise --quantifier-bound");
  }
  {
    // A bound set by the run wins over the hint, which is then not asked.
    FrameScope frame(FrameScope::bound(30));
    source.hint_calls = 0;
    EXPECT_EQ(ends(bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {}, services))
                  .size(),
              19u);
    EXPECT_EQ(run_error(), std::nullopt);
    EXPECT_EQ(source.hint_calls, 0);
  }
}

// With bound nodes each condition goes straight to the predicate entry, in order,
// seeing the path's marks and last edge but not its registers.
TEST(BoundedClosure, EndTestConditionsSeeMarksAndLastEdge) {
  FrameScope frame;
  ClosureGraph source = chain_source(4);
  StandIns stand;
  struct Seen {
    NodeId node;
    std::size_t marks;
    std::optional<PathEdge> edge;
    std::size_t registers;
    const OperandScope* outer;
  };
  std::vector<Seen> seen;
  stand.condition = [&](NodeId node, EvalEnv env) {
    seen.push_back({node, env.scope->marks.size(),
                    env.scope->edge_label ? std::optional<PathEdge>(*env.scope->edge_label) : std::nullopt,
                    env.scope->registers.size(), env.scope->outer});
    return node != 3;
  };
  GroupStep group = group_of(mark_step("m"), 1, 3);
  group.alternatives[0].push_back(child_hop());
  add_condition(group);
  add_condition(group);
  group.predicates.push_back(StepFilter{StepFilterIndex{1}});  // positions play no part here
  OperandScope outer;
  const BoundNode bound[] = {{true, 9}};
  PathRecord start = start_path(1);
  start.registers.push_back(Register{});
  std::vector<PathRecord> out =
      bounded_closure_step(source, group, std::move(start), EvalEnv{nullptr, bound, &outer}, stand.services());
  EXPECT_EQ(ends(out), (std::vector<NodeId>{2, 4}));
  // Two conditions at 2 and 4; at 3 the first fails and ends the test.
  EXPECT_EQ(stand.log.predicates_at, (std::vector<NodeId>{2, 2, 3, 4, 4}));
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[3].marks, 3u);
  EXPECT_EQ(seen[3].edge, (PathEdge{"[child]", 3, 4}));
  EXPECT_EQ(seen[3].registers, 0u);
  EXPECT_EQ(seen[3].outer, &outer);
}

// Without bound nodes the conditions go through the binding search, which here
// has no join positions and so evaluates them once each.
TEST(BoundedClosure, EndTestWithoutBoundNodesUsesTheBindingSearch) {
  FrameScope frame;
  ClosureGraph source = chain_source(4);
  StandIns stand;
  std::vector<std::size_t> bound_sizes;
  stand.condition = [&](NodeId node, EvalEnv env) {
    bound_sizes.push_back(env.bound.size());
    return node % 2 == 0;
  };
  GroupStep group = group_of(child_hop(), 0, 3);
  add_condition(group);
  JoinState join;
  EXPECT_EQ(ends(bounded_closure_step(source, group, start_path(1), EvalEnv{&join, {}, nullptr}, stand.services())),
            (std::vector<NodeId>{2, 4}));
  EXPECT_EQ(stand.log.predicates_at, (std::vector<NodeId>{1, 2, 3, 4}));
  EXPECT_EQ(bound_sizes, (std::vector<std::size_t>(4, 0)));
}

TEST(BoundedClosure, PathLimitStopsADenseClosure) {
  // Every node links to every other: simple paths multiply with each round.
  ClosureGraph source;
  for (NodeId a = 1; a <= 6; ++a) {
    for (NodeId b = 1; b <= 6; ++b) {
      if (a != b) source.link(a, "to", b);
    }
  }
  StandIns stand;
  const StepServices services = stand.services();
  {
    FrameScope frame;
    // Rounds hold 5, 20, 60 new paths; the results grow by the same.
    EXPECT_TRUE(bounded_closure_step_within(source, group_of(link_hop(), 1, 5), start_path(1), {}, services, 50)
                    .empty());
    EXPECT_EQ(run_error(),
              "the pattern (->*){1;5} holds 51 paths at round 3, past the limit of 50 paths one closure may hold; "
              "narrow the pattern or lower its ceiling");
  }
  {
    FrameScope frame;
    EXPECT_EQ(bounded_closure_step_within(source, group_of(link_hop(), 1, 2), start_path(1), {}, services, 50).size(),
              25u);
    EXPECT_EQ(run_error(), std::nullopt);
  }
}

TEST(AlternativeWalk, PushesFileOneRegisterPerPath) {
  FrameScope frame;
  set_stage_ordinal(0, 2);  // stage 3 is running
  ClosureGraph source = chain_source(3);
  StandIns stand;
  stand.operand_nodes = {7, 8};
  ExprPushStep push;
  push.name = "v";
  std::vector<Step> steps;
  steps.push_back(child_hop());
  steps.push_back(Step{std::move(push)});

  struct Case {
    std::vector<Value> values;
    Value expect;
  };
  std::vector<Case> cases;
  cases.push_back({{}, Value::null()});
  cases.push_back({{list_value({Value::integer(1)})}, list_value({Value::integer(1)})});
  cases.push_back({{Value::integer(1), list_value({Value::integer(2)})},
                   list_value({Value::integer(1), list_value({Value::integer(2)})})});
  for (const Case& c : cases) {
    stand.operand_values = c.values;
    std::vector<PathRecord> in;
    in.push_back(start_path(1));
    std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {}, stand.services());
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].registers.size(), 1u);
    const Register& reg = out[0].registers[0];
    EXPECT_EQ(display_key_text(reg.value), display_key_text(c.expect));
    EXPECT_EQ(reg.value.tag(), c.expect.tag());
    EXPECT_EQ(reg.name, "v");
    EXPECT_EQ(reg.anchor, 2u);
    EXPECT_EQ(reg.command, 3u);
    EXPECT_EQ(reg.nodes.sample.refs().size(), 2u);
    EXPECT_EQ(reg.nodes.sample.refs()[0], (NodeRef{7, 3}));
    EXPECT_EQ(out[0].current, 2u);  // a push moves nothing
    EXPECT_EQ(out[0].last_edge, (PathEdge{"[child]", 1, 2}));
  }
  EXPECT_EQ(stand.log.operands_at, (std::vector<NodeId>(3, 2)));
  EXPECT_TRUE(current_frame().collectors.empty());  // the scratch collector was taken back
}

TEST(AlternativeWalk, SubQueryPushTakesTheSubcontextsValueAndNodes) {
  FrameScope frame;
  ClosureGraph source = chain_source(2);
  StandIns stand;
  stand.subcontext_result.value = Value::text("x");
  stand.subcontext_result.reached.note(NodeRef{5, 1});
  ExprPushStep push;
  push.body = std::make_unique<Query>();
  std::vector<Step> steps;
  steps.push_back(Step{std::move(push)});
  std::vector<PathRecord> in;
  in.push_back(start_path(1));
  in.push_back(start_path(2));
  std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {}, stand.services());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].registers.at(0).value.as_text(), "x");
  EXPECT_EQ(out[1].registers.at(0).name, std::nullopt);
  EXPECT_EQ(out[1].registers.at(0).nodes.sample, stand.subcontext_result.reached);
  EXPECT_EQ(stand.log.subcontexts_at, (std::vector<NodeId>{1, 2}));
  EXPECT_TRUE(stand.log.operands_at.empty());
}

TEST(AlternativeWalk, VisitedTargetsMarksAndEmptyInput) {
  FrameScope frame;
  ClosureGraph source;
  source.link(1, "to", 2).link(2, "back", 1).link(2, "on", 3);
  StandIns stand;
  {
    // From 2, having come from 1: the way back is skipped, the way on taken.
    PathRecord path = start_path(1);
    path.visited = {1, 2};
    path.current = 2;
    std::vector<PathRecord> in;
    in.push_back(std::move(path));
    const std::vector<Step> steps = [] {
      std::vector<Step> s;
      s.push_back(link_hop());
      return s;
    }();
    std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {}, stand.services());
    ASSERT_EQ(ends(out), (std::vector<NodeId>{3}));
    EXPECT_EQ(out[0].visited, (std::vector<NodeId>{1, 2, 3}));
  }
  {
    // A hop whose every target is on the path ends the walk: the later hop never runs.
    source.link(3, "to", 1);
    PathRecord path = start_path(3);
    path.visited = {1, 3};
    std::vector<PathRecord> in;
    in.push_back(std::move(path));
    std::vector<Step> steps;
    steps.push_back(link_hop());
    steps.push_back(link_hop());
    stand.log.hops_from.clear();
    EXPECT_TRUE(walk_quantified_step(source, steps, std::move(in), {}, stand.services()).empty());
    EXPECT_EQ(stand.log.hops_from, (std::vector<NodeId>{3}));
  }
  {
    // Marks keep every path, duplicates included.
    std::vector<PathRecord> in;
    in.push_back(start_path(1));
    in.push_back(start_path(1));
    std::vector<Step> steps;
    steps.push_back(mark_step(std::nullopt));
    steps.push_back(mark_step("b"));
    std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {}, stand.services());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].marks, (std::vector<Mark>{{std::nullopt, 1}, {"b", 1}}));
  }
  {
    stand.log.hops_from.clear();
    std::vector<Step> steps;
    steps.push_back(link_hop());
    EXPECT_TRUE(walk_quantified_step(source, steps, {}, {}, stand.services()).empty());
    EXPECT_TRUE(stand.log.hops_from.empty());
  }
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(AlternativeWalk, NestedGroups) {
  ClosureGraph source = chain_source(10);
  StandIns stand;
  {
    // ((/*){2}){1;2}: each outer round takes two hops.
    FrameScope frame;
    GroupStep outer = group_of(Step{group_of(child_hop(), 2, 2)}, 1, 2);
    EXPECT_EQ(ends(bounded_closure_step(source, outer, start_path(1), {}, stand.services())),
              (std::vector<NodeId>{3, 5}));
    EXPECT_EQ(run_error(), std::nullopt);
  }
  {
    // A nested group that fails its check gives that path nothing; the other
    // alternative goes on and the run keeps the nested message.
    FrameScope frame;
    GroupStep outer = group_of(Step{group_of(child_hop(), 1, 40)}, 1, 1);
    outer.alternatives.emplace_back();
    outer.alternatives[1].push_back(child_hop());
    EXPECT_EQ(ends(bounded_closure_step(source, outer, start_path(1), {}, stand.services())),
              (std::vector<NodeId>{2}));
    EXPECT_EQ(run_error(),
              "the pattern's explicit ceiling (40) exceeds the quantifier bound (32); raise --quantifier-bound");
  }
  {
    // Deeper nesting than any query text can write is refused, not recursed into.
    FrameScope frame;
    GroupStep group = group_of(child_hop(), 1, 1);
    for (int i = 0; i < 70; ++i) group = group_of(Step{std::move(group)}, 1, 1);
    EXPECT_TRUE(bounded_closure_step(source, group, start_path(1), {}, stand.services()).empty());
    EXPECT_EQ(run_error(), "path-pattern groups nested more than 64 levels deep");
  }
}

}  // namespace
}  // namespace nilvo::testing
