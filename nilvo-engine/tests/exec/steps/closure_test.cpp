#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/closure_fixture.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"

#include <gtest/gtest.h>

#include <memory>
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

// The first element of a parsed path ("/*[...]"), a relative one.
Step parsed_step(std::string_view text) {
  std::optional<Query> query = parse_text(text);
  if (!query) return child_hop();
  return std::move(query->branches.at(0).steps.at(0));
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
    GroupStep group = group_of(child_hop(), c.min, c.max);
    add_condition(group);
    const BoundNode bound[] = {{true, 1}};
    std::vector<PathRecord> out = bounded_closure_step(source, group, start_path(1), EvalEnv{nullptr, bound, nullptr});
    EXPECT_EQ(run_error(), c.error);
    if (c.error) {
      EXPECT_TRUE(out.empty());
      EXPECT_TRUE(source.hops_from.empty());
      EXPECT_TRUE(source.reads.empty());
    } else {
      EXPECT_FALSE(source.hops_from.empty() && source.reads.empty());
    }
  }
}

// The tree stores the quantifier signed; a negative count is refused, not wrapped.
TEST(BoundedClosure, NegativeCountsAreRefused) {
  ClosureGraph source = chain_source(3);
  {
    FrameScope frame;
    EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), -1, std::nullopt), start_path(1), {}).empty());
    EXPECT_EQ(run_error(), "the pattern's minimum (-1) is negative; a quantifier counts rounds from 0");
  }
  {
    FrameScope frame;
    EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), 0, -5), start_path(1), {}).empty());
    EXPECT_EQ(run_error(), "the pattern's explicit ceiling (-5) is negative; a quantifier counts rounds from 0");
  }
  EXPECT_TRUE(source.hops_from.empty());
}

TEST(BoundedClosure, PlusAlongALongChainFailsAtTheBound) {
  FrameScope frame;
  ClosureGraph source = chain_source(40);
  std::vector<PathRecord> out = bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {});
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(run_error(), too_far_32);
  // 32 rounds of one path each, then the probe stops at its first extension.
  EXPECT_EQ(source.hops_from, range(1, 33));
}

TEST(BoundedClosure, ShortChainEndsQuietlyWithEveryLength) {
  FrameScope frame;
  ClosureGraph source = chain_source(20);
  std::vector<PathRecord> out = bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {});
  EXPECT_EQ(run_error(), std::nullopt);
  ASSERT_EQ(ends(out), range(2, 20));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].visited, range(1, i + 2));
    ASSERT_TRUE(out[i].last_edge);
    EXPECT_EQ(*out[i].last_edge, (PathEdge{"[child]", i + 1, i + 2}));
  }
  // The frontier empties in round 20: node 20 has no child, and no probe follows.
  EXPECT_EQ(source.hops_from, range(1, 20));
}

TEST(BoundedClosure, CeilingWithHopsLeftIsNoError) {
  FrameScope frame;
  ClosureGraph source = chain_source(20);
  std::vector<PathRecord> out = bounded_closure_step(source, group_of(child_hop(), 2, 5), start_path(1), {});
  EXPECT_EQ(run_error(), std::nullopt);
  EXPECT_EQ(ends(out), range(3, 6));
  EXPECT_EQ(source.hops_from, range(1, 5));  // round 1 is walked, not returned; no probe
}

TEST(BoundedClosure, RingUnderStarEndsQuietly) {
  FrameScope frame;
  ClosureGraph source;
  source.child(1, 2).child(2, 3).child(3, 1);
  std::vector<PathRecord> out = bounded_closure_step(source, group_of(child_hop(), 0, std::nullopt), start_path(1), {});
  EXPECT_EQ(run_error(), std::nullopt);
  ASSERT_EQ(ends(out), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(out.back().visited, (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(source.hops_from, (std::vector<NodeId>{1, 2, 3}));
}

TEST(BoundedClosure, ZeroRounds) {
  ClosureGraph source = chain_source(3);
  source.trait(1, "start");
  {
    // {0}: the start path when it passes, no walking, no probe.
    FrameScope frame;
    GroupStep group = group_of(child_hop(), 0, 0);
    group.traits = {{"start"}};
    EXPECT_EQ(ends(bounded_closure_step(source, group, start_path(1), {})), (std::vector<NodeId>{1}));
    group.traits = {{"other"}};
    EXPECT_TRUE(bounded_closure_step(source, group, start_path(1), {}).empty());
    EXPECT_TRUE(source.hops_from.empty());
    EXPECT_EQ(run_error(), std::nullopt);
  }
  {
    // `*` under bound 0 probes the start once.
    FrameScope frame(FrameScope::bound(0));
    EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), 0, std::nullopt), start_path(1), {}).empty());
    EXPECT_EQ(run_error(),
              "quantifier bound reached at round 0 with edges still to take \u2014 the closure would be silently "
              "incomplete; raise --quantifier-bound");
    EXPECT_EQ(source.hops_from, (std::vector<NodeId>{1}));
  }
  {
    // ... and from a node without edges the probe finds nothing: the start alone.
    FrameScope frame(FrameScope::bound(0));
    EXPECT_EQ(ends(bounded_closure_step(source, group_of(child_hop(), 0, std::nullopt), start_path(3), {})),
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
    source.hops_from.clear();
    GroupStep group = group_of(child_hop(), c.min, c.max, c.reach);
    group.traits = {{"hit"}};
    EXPECT_EQ(ends(bounded_closure_step(source, group, start_path(1), {})), c.ends);
    EXPECT_EQ(source.hops_from, c.hops);
    EXPECT_EQ(run_error(), std::nullopt);
  }
}

TEST(BoundedClosure, TheChosenRoundKeepsAllItsPathsInOrder) {
  // Hits at rounds 2 (node 3), 3 (nodes 4 and 5) and 4 (node 6).
  ClosureGraph source;
  source.child(1, 2).child(2, 3).child(3, 4).child(3, 5).child(4, 6);
  for (NodeId n : {3, 4, 5, 6}) source.trait(n, "hit");
  struct Case {
    std::optional<std::int64_t> max;
    Reach reach;
    std::vector<NodeId> ends;
  };
  const std::vector<Case> cases = {
      {6, Reach::None, {3, 4, 5, 6}},
      {3, Reach::None, {3, 4, 5}},
      {3, Reach::Bang, {4, 5}},  // the ceiling leaves round 3 the longest
      {6, Reach::Bang, {6}},
      {6, Reach::Question, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(*c.max) + " reach " + std::to_string(static_cast<int>(c.reach)));
    FrameScope frame;
    GroupStep group = group_of(child_hop(), 1, c.max, c.reach);
    group.traits = {{"hit"}};
    EXPECT_EQ(ends(bounded_closure_step(source, group, start_path(1), {})), c.ends);
    EXPECT_EQ(run_error(), std::nullopt);
  }
}

TEST(BoundedClosure, ShortestWithoutCeilingStillProbes) {
  FrameScope frame;
  ClosureGraph source = chain_source(40);
  source.trait(1, "hit");
  GroupStep group = group_of(child_hop(), 0, std::nullopt, Reach::Question);
  group.traits = {{"hit"}};
  EXPECT_TRUE(bounded_closure_step(source, group, start_path(1), {}).empty());
  EXPECT_EQ(run_error(), too_far_32);
}

TEST(BoundedClosure, DuplicatePathsKeepTheFirstAlternativesMarks) {
  FrameScope frame;
  ClosureGraph source = chain_source(3);
  // The hop's condition reads every mark the path carries.
  GroupStep group = group_of(mark_step("first"), 1, 2);
  group.alternatives[0].push_back(parsed_step("/*[((@))::seen]"));
  group.alternatives.emplace_back();
  group.alternatives[1].push_back(mark_step("second"));
  group.alternatives[1].push_back(parsed_step("/*[((@))::seen]"));
  std::vector<PathRecord> out = bounded_closure_step(source, group, start_path(1), {});
  ASSERT_EQ(ends(out), (std::vector<NodeId>{2, 3}));
  EXPECT_EQ(out[0].marks, (std::vector<Mark>{{"first", 1}}));
  EXPECT_EQ(out[1].marks, (std::vector<Mark>{{"first", 1}, {"first", 2}}));
  // Round 2 expands the one kept path by both alternatives again.
  EXPECT_EQ(source.hops_from, (std::vector<NodeId>{1, 1, 2, 2}));
  EXPECT_EQ(source.reads, (std::vector<std::string>{"seen@1", "seen@1", "seen@1", "seen@2", "seen@1", "seen@2"}));
}

TEST(BoundedClosure, AnEarlierErrorStaysTheRunsError) {
  FrameScope frame;
  record_source_error("earlier failure");
  ClosureGraph source = chain_source(40);
  EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {}).empty());
  EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), 1, 40), start_path(1), {}).empty());
  EXPECT_EQ(run_error(), "earlier failure");
}

TEST(BoundedClosure, TheSourceHintIsTheBoundWhenTheRunSetsNone) {
  ClosureGraph source = chain_source(20);
  source.hint = 5;
  {
    FrameScope frame;
    EXPECT_TRUE(bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {}).empty());
    EXPECT_EQ(run_error(),
              "quantifier bound reached at round 5 with edges still to take \u2014 the closure would be silently "
              "incomplete; raise --quantifier-bound");
  }
  {
    FrameScope frame;
    bounded_closure_step(source, group_of(child_hop(), 1, 6), start_path(1), {});
    EXPECT_EQ(run_error(),
              "the pattern's explicit ceiling (6) exceeds the quantifier bound (5); raise --quantifier-bound");
  }
  {
    // A bound set by the run wins over the hint, which is then not asked.
    FrameScope frame(FrameScope::bound(30));
    source.hint_calls = 0;
    EXPECT_EQ(ends(bounded_closure_step(source, group_of(child_hop(), 1, std::nullopt), start_path(1), {})).size(),
              19u);
    EXPECT_EQ(run_error(), std::nullopt);
    EXPECT_EQ(source.hint_calls, 0);
  }
}

// "(o)::name" read at the scope one level out: the mark o of that scope.
Expr outer_mark_property(std::string name) {
  ExprPath path;
  path.branch.anchor = Anchor(AnchorKind::Mark);
  path.branch.anchor.name = "o";
  path.branch.projection = Projection{ProjectionKind::Property, std::move(name)};
  return Expr(ExprOuter{make_expr(Expr(std::move(path)))});
}

// With bound nodes each condition goes straight to the predicate entry, in order,
// seeing the path's marks and the enclosing scope but not its registers.
TEST(BoundedClosure, EndTestConditionsSeeMarksButNotRegisters) {
  FrameScope frame;
  ClosureGraph source = chain_source(4);
  source.rule = [](const std::string& name, NodeId node) { return name != "a" || node != 3; };
  GroupStep group = group_of(mark_step("m"), 1, 3);
  group.alternatives[0].push_back(child_hop());
  // "::a"; then "$.r = 5 || ((@))::m", which reads the marks only when the
  // register is not in scope; then the outer scope's mark.
  add_condition(group, "a");
  group.predicates.push_back(StepFilter{StepFilterExpr{condition_of("$.r = 5 || ((@))::m")}});
  group.predicates.push_back(StepFilter{StepFilterExpr{Predicate(PredicateTruth{outer_mark_property("o")})}});
  group.predicates.push_back(StepFilter{StepFilterIndex{1}});  // positions play no part here
  const std::vector<Mark> outer_marks = {Mark{"o", 9}};
  OperandScope outer;
  outer.marks = outer_marks;
  const BoundNode bound[] = {{true, 9}};
  PathRecord start = start_path(1);
  start.registers.push_back(Register{});
  start.registers.back().name = "r";
  start.registers.back().value = Value::integer(5);
  std::vector<PathRecord> out = bounded_closure_step(source, group, std::move(start), EvalEnv{nullptr, bound, &outer});
  EXPECT_EQ(ends(out), (std::vector<NodeId>{2, 4}));
  // Every condition at 2 and 4; at 3 the first fails and ends the test. At 2
  // the path holds one mark, at 4 three.
  EXPECT_EQ(source.reads, (std::vector<std::string>{"a@2", "m@1", "o@9", "a@3", "a@4", "m@1", "m@2", "m@3", "o@9"}));
}

// Without bound nodes the conditions go through the binding search, which here
// has no join positions and so evaluates them once each, nothing bound.
TEST(BoundedClosure, EndTestWithoutBoundNodesUsesTheBindingSearch) {
  FrameScope frame;
  ClosureGraph source = chain_source(4);
  source.rule = [](const std::string&, NodeId node) { return node % 2 == 0; };
  GroupStep group = group_of(child_hop(), 0, 3);
  group.predicates.push_back(StepFilter{StepFilterExpr{condition_of("$$1::bound || ::p")}});
  JoinState join;
  EXPECT_EQ(ends(bounded_closure_step(source, group, start_path(1), EvalEnv{&join, {}, nullptr})),
            (std::vector<NodeId>{2, 4}));
  EXPECT_EQ(source.reads, (std::vector<std::string>{"p@1", "p@2", "p@3", "p@4"}));
}

TEST(BoundedClosure, PathLimitStopsADenseClosure) {
  // Every node links to every other: simple paths multiply with each round.
  ClosureGraph source;
  for (NodeId a = 1; a <= 6; ++a) {
    for (NodeId b = 1; b <= 6; ++b) {
      if (a != b) source.child(a, b);
    }
  }
  {
    FrameScope frame;
    // Rounds hold 5, 20, 60 new paths; the results grow by the same.
    EXPECT_TRUE(bounded_closure_step_within(source, group_of(child_hop(), 1, 5), start_path(1), {}, 50).empty());
    EXPECT_EQ(run_error(),
              "the pattern (/*){1;5} holds 51 paths at round 3, past the limit of 50 paths one closure may hold; "
              "narrow the pattern or lower its ceiling");
  }
  {
    FrameScope frame;
    EXPECT_EQ(bounded_closure_step_within(source, group_of(child_hop(), 1, 2), start_path(1), {}, 50).size(), 25u);
    EXPECT_EQ(run_error(), std::nullopt);
  }
}

TEST(AlternativeWalk, PushesFileOneRegisterPerPath) {
  // 1 / 2 / (7, 8): the push stands at 2 after the hop; its body reads 2 or
  // 2's children.
  FrameScope frame;
  set_stage_ordinal(0, 2);  // stage 3 is running
  ClosureGraph source = chain_source(2);
  source.child(2, 7).child(2, 8);
  source.values = {{2, list_value({Value::integer(1)})}, {7, Value::integer(1)}, {8, list_value({Value::integer(2)})}};

  struct Case {
    const char* what;
    Expr body;
    Value expect;
    std::vector<NodeId> sampled;
  };
  std::vector<Case> cases;
  cases.push_back({"no value", relative_path("/none::v"), Value::null(), {}});
  cases.push_back({"one List stays that List", test::property("v"), list_value({Value::integer(1)}), {2}});
  cases.push_back({"two values, one a List",
                   relative_path("/*::v"),
                   list_value({Value::integer(1), list_value({Value::integer(2)})}),
                   {7, 8}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExprPushStep push;
    push.name = "v";
    push.body = std::move(c.body);
    std::vector<Step> steps;
    steps.push_back(child_hop());
    steps.push_back(Step{std::move(push)});
    std::vector<PathRecord> in;
    in.push_back(start_path(1));
    std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].registers.size(), 1u);
    const Register& reg = out[0].registers[0];
    EXPECT_EQ(display_key_text(reg.value), display_key_text(c.expect));
    EXPECT_EQ(reg.value.tag(), c.expect.tag());
    EXPECT_EQ(reg.name, "v");
    EXPECT_EQ(reg.anchor, 2u);
    EXPECT_EQ(reg.command, 3u);
    std::vector<NodeRef> want;
    for (NodeId node : c.sampled) want.push_back(NodeRef{node, 3});
    EXPECT_EQ(std::vector<NodeRef>(reg.nodes.sample.refs().begin(), reg.nodes.sample.refs().end()), want);
    EXPECT_EQ(out[0].current, 2u);  // a push moves nothing
    EXPECT_EQ(out[0].last_edge, (PathEdge{"[child]", 1, 2}));
  }
  EXPECT_TRUE(current_frame().collectors.empty());  // the scratch collector was taken back
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(AlternativeWalk, SubQueryPushTakesTheSubcontextsValueAndNodes) {
  FrameScope frame;
  ClosureGraph source = chain_source(2);
  source.values = {{1, Value::text("x")}, {2, Value::text("x")}};
  std::optional<Query> query = parse_text("/x::v");
  ASSERT_TRUE(query);
  query->branches.at(0).anchor = Anchor(AnchorKind::None);
  query->branches.at(0).steps.clear();  // "::v" of the node the push stands at
  const SampledValue direct = eval_subcontext(source, 2, *query, {});
  source.reads.clear();
  ExprPushStep push;
  push.body = std::make_unique<Query>(query->clone());
  std::vector<Step> steps;
  steps.push_back(Step{std::move(push)});
  std::vector<PathRecord> in;
  in.push_back(start_path(1));
  in.push_back(start_path(2));
  std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].registers.at(0).value.as_text(), "x");
  EXPECT_EQ(out[1].registers.at(0).name, std::nullopt);
  EXPECT_FALSE(direct.nodes.sample.empty());
  EXPECT_EQ(out[1].registers.at(0).nodes.sample, direct.nodes.sample);
  EXPECT_EQ(source.reads, (std::vector<std::string>{"v@1", "v@2"}));
  EXPECT_EQ(run_error(), std::nullopt);
}

// The body stands at the path's node with nothing of the path in scope: a
// register the path filed before reads Null.
TEST(AlternativeWalk, APushBodyDoesNotSeeThePathsRegisters) {
  FrameScope frame;
  ClosureGraph source = chain_source(2);
  source.values = {{2, Value::integer(4)}};
  std::vector<Step> steps;
  steps.push_back(child_hop());
  ExprPushStep first;
  first.name = "a";
  first.body = test::property("v");
  steps.push_back(Step{std::move(first)});
  ExprPushStep second;
  second.name = "b";
  second.body = Expr(ExprRecall{RecallRef{RecallKind::Name, 0, "a"}});
  steps.push_back(Step{std::move(second)});
  std::vector<PathRecord> in;
  in.push_back(start_path(1));
  const std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].registers.size(), 2u);
  EXPECT_EQ(out[0].registers[0].value.as_int(), 4);
  EXPECT_TRUE(out[0].registers[1].value.is_null());
  EXPECT_EQ(run_error(), std::nullopt);
}

// A sub-query of nodes files their count; one of several values files their
// List with one part per value, and the register keeps that part list whole,
// in an alternative and in a walked path alike.
TEST(AlternativeWalk, SubQueryPushKeepsItsCountOrItsParts) {
  FrameScope frame;
  set_stage_ordinal(0, 1);
  // 1 / 2 / (7, 8), with v 1 and 2 on the leaves.
  ClosureGraph source = chain_source(2);
  source.child(2, 7).child(2, 8);
  source.values = {{7, Value::integer(1)}, {8, Value::integer(2)}};
  auto relative = [](std::string_view text) {
    std::optional<Query> query = parse_text(text);
    if (query) query->branches.at(0).anchor = Anchor(AnchorKind::None);
    return query;
  };
  std::optional<Query> nodes = relative("/*");
  std::optional<Query> values = relative("/*::v");
  ASSERT_TRUE(nodes && values);

  auto pushed = [&](const Query& body, bool walked) {
    ExprPushStep push;
    push.name = "s";
    push.body = std::make_unique<Query>(body.clone());
    std::vector<Step> steps;
    steps.push_back(child_hop());
    steps.push_back(Step{std::move(push)});
    if (walked) {
      std::vector<StepPath> out = walk_step(steps, source, 1, {}, {}, {});
      return out.size() == 1 ? out[0].registers : std::vector<Register>{};
    }
    std::vector<PathRecord> in;
    in.push_back(start_path(1));
    std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {});
    return out.size() == 1 ? out[0].registers : std::vector<Register>{};
  };
  for (bool walked : {false, true}) {
    SCOPED_TRACE(walked ? "walked path" : "alternative");
    const std::vector<Register> counted = pushed(*nodes, walked);
    ASSERT_EQ(counted.size(), 1u);
    ASSERT_EQ(counted[0].value.tag(), ValueTag::Integer);
    EXPECT_EQ(counted[0].value.as_int(), 2);
    EXPECT_EQ(counted[0].anchor, 2u);
    EXPECT_EQ(counted[0].command, 2u);
    EXPECT_EQ(counted[0].nodes.sample.refs().size(), 2u);

    const std::vector<Register> listed = pushed(*values, walked);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].value.tag(), ValueTag::List);
    EXPECT_EQ(listed[0].value.as_list().size(), 2u);
    ASSERT_NE(listed[0].nodes.parts, nullptr);
    ASSERT_EQ(listed[0].nodes.parts->size(), 2u);
    EXPECT_EQ((*listed[0].nodes.parts)[0].name, "0");
    EXPECT_EQ((*listed[0].nodes.parts)[1].name, "1");
    EXPECT_EQ((*listed[0].nodes.parts)[1].nodes.sample.refs().front().node, 8u);
  }
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(AlternativeWalk, VisitedTargetsMarksAndEmptyInput) {
  FrameScope frame;
  // 1 / 2 / (1, 3): the way back to 1 is a child too.
  ClosureGraph source;
  source.child(1, 2).child(2, 1).child(2, 3);
  {
    // From 2, having come from 1: the way back is skipped, the way on taken.
    PathRecord path = start_path(1);
    path.visited = {1, 2};
    path.current = 2;
    std::vector<PathRecord> in;
    in.push_back(std::move(path));
    const std::vector<Step> steps = [] {
      std::vector<Step> s;
      s.push_back(child_hop());
      return s;
    }();
    std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {});
    ASSERT_EQ(ends(out), (std::vector<NodeId>{3}));
    EXPECT_EQ(out[0].visited, (std::vector<NodeId>{1, 2, 3}));
  }
  {
    // A hop whose every target is on the path ends the walk: the later hop never runs.
    source.child(3, 1);
    PathRecord path = start_path(3);
    path.visited = {1, 3};
    std::vector<PathRecord> in;
    in.push_back(std::move(path));
    std::vector<Step> steps;
    steps.push_back(child_hop());
    steps.push_back(child_hop());
    source.hops_from.clear();
    EXPECT_TRUE(walk_quantified_step(source, steps, std::move(in), {}).empty());
    EXPECT_EQ(source.hops_from, (std::vector<NodeId>{3}));
  }
  {
    // Marks keep every path, duplicates included.
    std::vector<PathRecord> in;
    in.push_back(start_path(1));
    in.push_back(start_path(1));
    std::vector<Step> steps;
    steps.push_back(mark_step(std::nullopt));
    steps.push_back(mark_step("b"));
    std::vector<PathRecord> out = walk_quantified_step(source, steps, std::move(in), {});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].marks, (std::vector<Mark>{{std::nullopt, 1}, {"b", 1}}));
  }
  {
    source.hops_from.clear();
    std::vector<Step> steps;
    steps.push_back(child_hop());
    EXPECT_TRUE(walk_quantified_step(source, steps, {}, {}).empty());
    EXPECT_TRUE(source.hops_from.empty());
  }
  EXPECT_EQ(run_error(), std::nullopt);
}

TEST(AlternativeWalk, NestedGroups) {
  ClosureGraph source = chain_source(10);
  {
    // ((/*){2}){1;2}: each outer round takes two hops.
    FrameScope frame;
    GroupStep outer = group_of(Step{group_of(child_hop(), 2, 2)}, 1, 2);
    EXPECT_EQ(ends(bounded_closure_step(source, outer, start_path(1), {})), (std::vector<NodeId>{3, 5}));
    EXPECT_EQ(run_error(), std::nullopt);
  }
  {
    // A nested group that fails its check gives that path nothing; the other
    // alternative goes on and the run keeps the nested message.
    FrameScope frame;
    GroupStep outer = group_of(Step{group_of(child_hop(), 1, 40)}, 1, 1);
    outer.alternatives.emplace_back();
    outer.alternatives[1].push_back(child_hop());
    EXPECT_EQ(ends(bounded_closure_step(source, outer, start_path(1), {})), (std::vector<NodeId>{2}));
    EXPECT_EQ(run_error(),
              "the pattern's explicit ceiling (40) exceeds the quantifier bound (32); raise --quantifier-bound");
  }
  {
    // Deeper nesting than any query text can write is refused, not recursed into.
    FrameScope frame;
    GroupStep group = group_of(child_hop(), 1, 1);
    for (int i = 0; i < 70; ++i) group = group_of(Step{std::move(group)}, 1, 1);
    EXPECT_TRUE(bounded_closure_step(source, group, start_path(1), {}).empty());
    EXPECT_EQ(run_error(), "path-pattern groups nested more than 64 levels deep");
  }
}

}  // namespace
}  // namespace nilvo::testing
