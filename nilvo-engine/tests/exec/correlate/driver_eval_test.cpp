// The evaluation driver around its stages: where the correlation stands among
// them, what a nested evaluation inherits, how a joined expression's stages
// number the main query's samples, the correlation's depth-first search, and
// the split of a joined expression into its own query and its conditions.

#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/eval/evaluator.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

Nodes anchors(const Context& context) {
  Nodes out;
  for (const Capsa& capsa : context) out.push_back(capsa.anchor);
  return out;
}

// The bindings as "n" for a node, "-" for none.
std::vector<std::string> bindings(const Capsa& capsa) {
  std::vector<std::string> out;
  for (const BoundNode& entry : capsa.bound) out.push_back(entry.present ? std::to_string(entry.node) : "-");
  return out;
}

// The stages are real ones that read bare properties, so the dispatcher's
// prefetch hint shows each stage's capsae and the stage number it ran under.
class DriverEval : public ::testing::Test {
 protected:
  DriverEval() { add_kinds_tree(source); }

  EvalResult run(const Query& query) {
    JoinState state;
    return evaluate_query(query, source, source.root(), state, nullptr);
  }

  RunFrameScope frame;
  PrefetchSource source;
};

TEST_F(DriverEval, TheSpliceMarkPlacesTheCorrelationAmongTheStages) {
  struct Case {
    const char* joined;
    std::uint64_t splice;
    std::vector<std::size_t> capsae_seen;  // per stage
    std::vector<int> bound_seen;           // per stage: the capsae that read the joined node through $$1
    std::size_t result;
  };
  const std::vector<Case> cases = {
      // An inner join that every capsa meets, and one that none meets.
      {"/a/n2", 0, {3, 3}, {3, 3}, 3},
      {"/a/n2", 1, {3, 3}, {0, 3}, 3},
      {"/a/n2", 2, {3, 3}, {0, 0}, 3},
      {"/a/n2", 9, {3, 3}, {0, 0}, 3},
      {"/zzz", 0, {0, 0}, {0, 0}, 0},
      {"/zzz", 9, {3, 3}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.joined) + " splice " + std::to_string(c.splice));
    // Each stage reads its capsa's w, and through $$1 a property of its own.
    std::optional<Query> query =
        parse_text(std::string("/a/* <=> ") + c.joined + " | .s1%(w = ::w; j = $$1::v) | .s2%(w = ::w; j = $$1::x)");
    ASSERT_TRUE(query);
    ASSERT_EQ(query->pipeline.size(), 2u);
    query->splice_mark = c.splice;
    source.prefetches.clear();
    source.property_calls.clear();
    const EvalResult result = run(*query);
    ASSERT_EQ(source.prefetches.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
      const PrefetchSource::Prefetch& seen = source.prefetches[s];
      EXPECT_EQ(seen.ordinal, s + 1);  // the second run goes on numbering
      EXPECT_EQ(seen.nodes.size(), c.capsae_seen[s]);
    }
    EXPECT_EQ(source.property_asks("v"), c.bound_seen[0]);
    EXPECT_EQ(source.property_asks("x"), c.bound_seen[1]);
    EXPECT_EQ(result.capsae.size(), c.result);
    for (const Capsa& capsa : result.capsae) EXPECT_EQ(bindings(capsa), (std::vector<std::string>{std::to_string(n2)}));
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(DriverEval, ANestedEvaluationNumbersItsJoinsAfterTheInheritedOnes) {
  JoinState incoming;
  incoming.outer_flags = {0, 1, 0};
  incoming.joined_results = {{n1}, {}, {n1, n3}};
  const OperandScope scope;  // a capsa's scope, as a subcontext stage gives it
  // The joined expression starts where the nested evaluation does, at a.
  std::optional<Query> nested = parse_text("/n1 <=>? /n2 | .t%(w = ::w)");
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->splice_mark, 0u);
  const EvalResult result = evaluate_query_in_scope(*nested, source, node_a, incoming, &scope);

  ASSERT_EQ(result.capsae.size(), 1u);
  EXPECT_EQ(result.capsae[0].anchor, n1);
  // The inherited three stay unbound; its own first is position 3.
  EXPECT_EQ(bindings(result.capsae[0]), (std::vector<std::string>{"-", "-", "-", "3"}));
  // A nested evaluation leaves the stage number alone.
  ASSERT_EQ(source.prefetches.size(), 1u);
  EXPECT_EQ(source.prefetches[0].ordinal, 0u);

  // A filter before the correlation searches the positions the stage is given:
  // the inherited flags and lists, then its own.
  // The parser numbers only the query's own joins; the position is set by hand.
  struct Case {
    std::int64_t position;
    int w;
    bool kept;
  };
  const Case cases[] = {
      {1, 5, true},   // the first inherited list holds n1
      {1, 6, false},  // and nothing else
      {2, 5, true},   // the second is empty but optional: the condition reads no node
      {3, 7, true},   // the third holds n3 after n1
      {3, 6, false},  // nor n2
      {4, 6, true},   // its own join, numbered fourth, holds n2
      {4, 7, true},   // and is optional too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("$$" + std::to_string(c.position) + "::w = " + std::to_string(c.w));
    std::optional<Query> filtered = parse_text("/n1 | [$$1::w = " + std::to_string(c.w) + "] <=>? /n2");
    ASSERT_TRUE(filtered);
    ASSERT_EQ(filtered->splice_mark, 1u);
    auto& compare = std::get<PredicateCompare>(std::get<FilterStage>(filtered->pipeline.at(0).node).predicate.node);
    std::get<ExprContext>(compare.left.node).level = c.position;
    const EvalResult out = evaluate_query_in_scope(*filtered, source, node_a, incoming, &scope);
    EXPECT_EQ(anchors(out.capsae), c.kept ? Nodes{n1} : Nodes{});
  }
  // The incoming state is left as it was; the inherited lists are shared, not copied.
  EXPECT_EQ(incoming.outer_flags, (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(incoming.joined_results.size(), 3u);
  const JoinState inherited = inherited_join_state(incoming);
  EXPECT_EQ(&inherited.joined_results[0].nodes(), &incoming.joined_results[0].nodes());
  EXPECT_EQ(&inherited.joined_results[2].nodes(), &incoming.joined_results[2].nodes());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(DriverEval, EmptyBranchesStillRunTheStagesAndTheFlagComesFromTheQuery) {
  std::optional<Query> staged = parse_text("/zzz | .t%(w = ::w)");
  ASSERT_TRUE(staged);
  const EvalResult nothing = run(*staged);
  ASSERT_EQ(source.prefetches.size(), 1u);
  EXPECT_TRUE(source.prefetches[0].nodes.empty());
  EXPECT_TRUE(nothing.capsae.empty());

  std::optional<Query> projecting = parse_text("/zzz::v");
  ASSERT_TRUE(projecting);
  const EvalResult values = run(*projecting);
  EXPECT_TRUE(values.capsae.empty());
  EXPECT_TRUE(values.value_result_flag);

  std::optional<Query> nodes = parse_text("/a/*");
  ASSERT_TRUE(nodes);
  EXPECT_FALSE(run(*nodes).value_result_flag);
}

TEST_F(DriverEval, AJoinedExpressionsStagesNumberTheMainBranchesSamples) {
  // The first joined expression keeps its own two stages; the last one's go to
  // the main query, which has none here.
  std::optional<Query> query = parse_text("/a/n1::v <=> /a/* | [::w > 0] | [::w > 0] <=>? /a/n2");
  ASSERT_TRUE(query);
  ASSERT_EQ(query->correlations.size(), 2u);
  ASSERT_EQ(query->correlations[0].pipeline.size(), 2u);
  ASSERT_TRUE(query->pipeline.empty());
  const EvalResult result = run(*query);
  ASSERT_EQ(source.prefetches.size(), 2u);
  EXPECT_EQ(source.prefetches[1].ordinal, 2u);
  EXPECT_EQ(source.prefetches[1].nodes, (Nodes{n1, n2, n3}));
  ASSERT_EQ(result.capsae.size(), 1u);
  const std::span<const NodeRef> sample = result.capsae[0].nodes.sample.refs();
  ASSERT_EQ(sample.size(), 1u);
  EXPECT_EQ(sample[0], (NodeRef{n1, 2}));
  EXPECT_EQ(bindings(result.capsae[0]), (std::vector<std::string>{std::to_string(n1), std::to_string(n2)}));
}

TEST_F(DriverEval, TheSearchBindsTheFirstWitnessAndBacktracksIntoNone) {
  struct Case {
    const char* text;
    Nodes survivors;
    std::vector<std::vector<std::string>> bound;
  };
  const std::string b1 = std::to_string(n1), b2 = std::to_string(n2), b3 = std::to_string(n3);
  const std::vector<Case> cases = {
      // Several witnesses: the first in the joined expression's order.
      {"/a/n1 <=> /a/*[::w > _::w]", {n1}, {{b2}}},
      // No witness for an inner expression drops the capsa; the order stays.
      {"/a/* <=> /a/*[::v = _::w]", {}, {}},
      {"/a/* <=> /a/*[::w = _::w]", {n1, n2, n3}, {{b1}, {b2}, {b3}}},
      // The outer B's only candidate leaves C without a witness: B takes none
      // and C is searched again, now holding.
      {"/a/n1 <=>? /a/*[::w = _::w] <=> /a/n3[!$$1::w]", {n1}, {{"-", b3}}},
      // With B bound, a later condition reads it.
      {"/a/n1 <=> /a/*[::w = _::w] <=> /a/*[::w > $$1::w]", {n1}, {{b1, b2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Query> query = parse_text(c.text);
    ASSERT_TRUE(query);
    const EvalResult result = run(*query);
    EXPECT_EQ(anchors(result.capsae), c.survivors);
    std::vector<std::vector<std::string>> bound;
    for (const Capsa& capsa : result.capsae) bound.push_back(bindings(capsa));
    EXPECT_EQ(bound, c.bound);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The correlation over a context handed to it: each capsa is bound in its
// own scope, so capsae at one anchor can bind apart, and the bindings replace
// whatever the capsa held.
TEST_F(DriverEval, TheCorrelationBindsEachCapsaOnItsOwn) {
  // One joined position over the three items; its condition reads the
  // driver capsa's register.
  std::optional<Query> joined = parse_text("/a/*[::w = $.want]");
  ASSERT_TRUE(joined);
  std::vector<std::vector<Predicate>> conditions(1);
  for (const StepFilter& part : std::get<PlainStep>(joined->branches[0].steps.back().node).predicates)
    conditions[0].push_back(std::get<StepFilterExpr>(part.node).predicate.clone());
  JoinState state;
  state.joined_results = {JoinedNodes({n1, n2, n3})};
  state.outer_flags = {0};

  auto wanting = [](std::int64_t w) {
    Capsa capsa = new_capsa(node_a, std::nullopt);
    Register reg;
    reg.name = "want";
    reg.value = Value::integer(w);
    capsa.registers.push_back(std::move(reg));
    capsa.bound = {BoundNode{true, 99}};
    return capsa;
  };
  Context context;
  context.push_back(wanting(6));
  context.push_back(wanting(1));  // no item has w 1
  context.push_back(wanting(7));
  const Context bound = correlate_step(std::move(context), 0, source, conditions, state, nullptr);
  EXPECT_EQ(anchors(bound), (Nodes{node_a, node_a}));
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bindings(bound[0]), (std::vector<std::string>{std::to_string(n2)}));
  EXPECT_EQ(bindings(bound[1]), (std::vector<std::string>{std::to_string(n3)}));

  // No capsa binds: nothing is left.
  Context none;
  none.push_back(wanting(1));
  EXPECT_TRUE(correlate_step(std::move(none), 0, source, conditions, state, nullptr).empty());

  // Keyed on w: two capsae at n2 share their candidates (one group, built
  // once) yet bind apart on their own registers; survivors keep their order.
  std::optional<Query> keyed = parse_text("/a/*[::w = _::w][::w = $.want]");
  ASSERT_TRUE(keyed);
  std::vector<std::vector<Predicate>> keyed_conditions(1);
  for (const StepFilter& part : std::get<PlainStep>(keyed->branches[0].steps.back().node).predicates)
    keyed_conditions[0].push_back(std::get<StepFilterExpr>(part.node).predicate.clone());
  JoinState keyed_state;
  keyed_state.joined_results = {JoinedNodes({n1, n2, n3})};
  keyed_state.outer_flags = {0};
  Context at_nodes;
  for (const auto& [node, want] : {std::pair{n2, 6}, std::pair{n2, 7}, std::pair{n3, 7}}) {
    at_nodes.push_back(wanting(want));
    at_nodes.back().anchor = node;
  }
  const Context keyed_bound = correlate_step(std::move(at_nodes), 0, source, keyed_conditions, keyed_state, nullptr);
  EXPECT_EQ(anchors(keyed_bound), (Nodes{n2, n3}));
  ASSERT_EQ(keyed_bound.size(), 2u);
  EXPECT_EQ(bindings(keyed_bound[0]), (std::vector<std::string>{std::to_string(n2)}));
  EXPECT_EQ(bindings(keyed_bound[1]), (std::vector<std::string>{std::to_string(n3)}));
  EXPECT_EQ(keyed_state.groups_cache.size(), 1u);

  // Without partners every capsa stays, its bindings empty.
  Context free;
  free.push_back(wanting(1));
  free.push_back(wanting(6));
  const Context kept = correlate_step(std::move(free), 0, source, {}, state, nullptr);
  ASSERT_EQ(kept.size(), 2u);
  for (const Capsa& capsa : kept) EXPECT_TRUE(capsa.bound.empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// ---------------------------------------------------------------- the split

const PlainStep& last_plain(const Query& query, std::size_t branch = 0) {
  return std::get<PlainStep>(query.branches.at(branch).steps.back().node);
}

TEST(SplitJoin, OnlyConditionsThatReadTheJoinedItemMove) {
  struct Case {
    const char* text;           // a whole query; its last joined expression is split
    std::size_t moved;          // conditions taken out
    std::vector<StepFilterKind> kept;  // the filters left in the final step, in order
  };
  const std::vector<Case> cases = {
      {"/a <=> /b[1][::x = _::x][::y > 2]", 1, {StepFilterKind::Index, StepFilterKind::Expr}},
      {"/a <=> /b <=> /c[$$1::k = ::k]", 1, {}},
      // The served node inside arithmetic still reads the joined item.
      {"/a <=> /b[::x = _::x + 0]", 1, {}},
      {"/a <=> /b[::x = $.r || ::y = 1]", 1, {}},
      {"/a <=> /b[!(::x = $ord)]", 1, {}},
      // The driver's own capsae alone are not the item being joined.
      {"/a <=> /b[$*::k = ::k]", 0, {StepFilterKind::Expr}},
      {"/a <=> /b[2..3][::x = 1]", 0, {StepFilterKind::Range, StepFilterKind::Expr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Query> query = parse_text(c.text);
    ASSERT_TRUE(query);
    const Query& joined = query->correlations.back();
    const SplitJoin split = split_joined_expression(joined);
    EXPECT_EQ(split.conditions.size(), c.moved);
    std::vector<StepFilterKind> kept;
    for (const StepFilter& filter : last_plain(split.query).predicates) kept.push_back(filter.kind());
    EXPECT_EQ(kept, c.kept);
    // The joined expression itself is left as written.
    EXPECT_EQ(last_plain(joined).predicates.size(), c.moved + c.kept.size());
  }
}

TEST(SplitJoin, TheConditionsKeepBranchThenWrittenOrder) {
  std::optional<Query> query = parse_text("/a <=> /b[1][::x = _::x][::y > 2]");
  ASSERT_TRUE(query);
  const SplitJoin split = split_joined_expression(query->correlations.front());
  ASSERT_EQ(split.conditions.size(), 1u);
  const auto& compare = std::get<PredicateCompare>(split.conditions[0].node);
  EXPECT_EQ(compare.op, CompareOp::Eq);
  EXPECT_EQ(compare.right.kind(), ExprKind::Outer);
  const PlainStep& kept = last_plain(split.query);
  ASSERT_EQ(kept.predicates.size(), 2u);
  EXPECT_EQ(std::get<StepFilterIndex>(kept.predicates[0].node).value, 1);
  const auto& left = std::get<PredicateCompare>(std::get<StepFilterExpr>(kept.predicates[1].node).predicate.node);
  EXPECT_EQ(left.op, CompareOp::Gt);

  // Two branches: the first branch's conditions, then the second's.
  Query two = query->correlations.front().clone();
  std::optional<Query> other = parse_text("/a <=> /c[::k = _::k]");
  ASSERT_TRUE(other);
  two.branches.push_back(other->correlations.front().branches.front().clone());
  const SplitJoin both = split_joined_expression(two);
  ASSERT_EQ(both.conditions.size(), 2u);
  EXPECT_EQ(std::get<PredicateCompare>(both.conditions[1].node).op, CompareOp::Eq);
  EXPECT_EQ(last_plain(both.query, 1).predicates.size(), 0u);
}

TEST(SplitJoin, ABranchEndingInAGroupOrWithoutStepsGivesNone) {
  std::optional<Query> query = parse_text("/a <=> /b[::x = _::x]");
  ASSERT_TRUE(query);
  Query joined = query->correlations.front().clone();
  // The final step made a group that holds the condition.
  GroupStep group;
  group.predicates = std::move(std::get<PlainStep>(joined.branches[0].steps.back().node).predicates);
  group.alternatives.emplace_back();
  joined.branches[0].steps.back() = Step{std::move(group)};
  // And a second branch without steps.
  joined.branches.emplace_back();
  const SplitJoin split = split_joined_expression(joined);
  EXPECT_TRUE(split.conditions.empty());
  ASSERT_EQ(split.query.branches.size(), 2u);
  EXPECT_EQ(std::get<GroupStep>(split.query.branches[0].steps.back().node).predicates.size(), 1u);
}

}  // namespace
}  // namespace nilvo
