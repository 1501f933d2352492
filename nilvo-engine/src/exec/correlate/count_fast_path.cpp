/*
 * Answers a query that is a single branch followed by a bare count, without building a capsa per
 * match. It first asks the source for the number, which works only for simple paths, and otherwise
 * walks the steps and counts the distinct end nodes. Each stage returns no result as soon as the
 * query's shape goes beyond what it handles, and the caller then evaluates the query in the
 * general way. A finished count becomes one value capsa at the root.
 */
#include "nilvo-engine/src/exec/eval/evaluator.hpp"

#include "nilvo-engine/src/exec/correlate/plain_steps.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

bool is_literal_or_any(const PlainStep& step) {
  return std::holds_alternative<NameTestName>(step.test.node) || std::holds_alternative<NameTestAny>(step.test.node);
}

// Descendants qualify only without a reach; other axes are left to the general path.
bool downward(const PlainStep& step) {
  return step.axis.kind == AxisKind::Children ||
         (step.axis.kind == AxisKind::Descendants && step.axis.reach == Reach::None);
}

// A single filter of another kind disqualifies the step; a step without filters passes.
bool per_node_predicates(const PlainStep& step) {
  for (const StepFilter& filter : step.predicates)
    if (!std::holds_alternative<StepFilterExpr>(filter.node)) return false;
  return true;
}

EvalResult count_result(const Adapter& source, std::uint64_t count, const NodeSample* sample) {
  constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The count is capped at the largest signed 64-bit integer, since a larger one would turn
  // negative in the cast.
  Capsa capsa = new_capsa(source.root(), Value::integer(static_cast<std::int64_t>(count > largest ? largest : count)));
  if (sample != nullptr && !sample->empty()) capsa.nodes = node_set_of_sample(*sample);
  EvalResult result;
  result.capsae.push_back(std::move(capsa));
  result.value_result_flag = true;
  return result;
}

// The source counts the last step, reached through literal child steps that
// each name exactly one node.
std::optional<EvalResult> pushdown_count(const Branch& branch, const Adapter& source, NodeId start) {
  // A projected branch needs nodes for its sample, and the source returns nothing but a number.
  if (branch.projection || branch.steps.empty()) return std::nullopt;
  const std::optional<std::vector<const PlainStep*>> steps = plain_steps_of_path(branch.steps);
  if (!steps) return std::nullopt;
  for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
    const PlainStep& step = *(*steps)[i];
    // Steps before the last must be plain named child steps, because they are resolved one by one
    // below with a name lookup that applies no filters or traits.
    if (step.axis.kind != AxisKind::Children || literal_step_name(step) == nullptr || !step.traits.empty() ||
        !step.predicates.empty() || step.leaf)
      return std::nullopt;
  }
  const PlainStep& last = *steps->back();
  if (!last.traits.empty() || last.leaf || !downward(last) || !is_literal_or_any(last)) return std::nullopt;
  const std::optional<StepPredicate> condition = pushdown_condition(last);
  // One predicate at most, and only if it translates to a source condition; dropping one that does
  // not would count too many nodes.
  if (last.predicates.size() > 1 || (last.predicates.size() == 1 && !condition)) return std::nullopt;

  NodeId node = start;
  for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
    const std::vector<NodeId> named = source.children_named(source.child_host(node), *literal_step_name(*(*steps)[i]));
    // With no match or several there is no single parent to count under. Zero matches is not
    // answered as 0 here but left to the walk.
    if (named.size() != 1) return std::nullopt;
    node = named.front();
  }
  ChildStep request;
  // A step that accepts any name leaves the request's name unset.
  if (const std::string* name = literal_step_name(last)) request.name = *name;
  request.descendant = last.axis.kind == AxisKind::Descendants;
  if (condition) request.predicates.push_back(*condition);
  const std::optional<std::uint64_t> counted = source.child_count(source.child_host(node), request);
  // The source may decline the request, which is not the same as counting 0.
  if (!counted) return std::nullopt;
  return count_result(source, *counted, nullptr);
}

// The general walk's distinct ends, counted without a capsa each: the walk
// keeps one frontier and, over a tree, no seen-set a child hop cannot need.
std::optional<EvalResult> walking_count(const Branch& branch, const Adapter& source, NodeId start) {
  const std::optional<std::vector<const PlainStep*>> steps = plain_steps_of_path(branch.steps);
  if (!steps || steps->empty()) return std::nullopt;
  for (const PlainStep* step : *steps)
    if (!downward(*step) || !per_node_predicates(*step)) return std::nullopt;

  // A fresh state and no outer scope are enough here because the caller lets only evaluations
  // without either reach this point.
  JoinState state;
  const EvalEnv env{&state, {}, nullptr};
  const CountedEnds reached = count_step_ends(branch.steps, source, start, env, NodeSample::capacity);
  NodeSample sample;
  // Only a projecting branch records sample nodes, in line with the capsae built for the general
  // path.
  if (branch.projection && reached.count != 0) {
    // The ends are distinct: the first few fill the sample, the rest only count.
    const std::uint32_t ordinal = current_stage_ordinal();
    for (NodeId node : reached.first) sample.note(NodeRef{node, ordinal});
    // With 100 ends of which 8 were returned, 8 are noted and 92 are added as a number. A
    // remainder too large for 32 bits is held at the maximum instead of wrapping.
    const std::uint64_t rest = reached.count - reached.first.size();
    sample.add_further(static_cast<std::uint32_t>(std::min<std::uint64_t>(rest, 0xFFFFFFFFu)));
  }
  return count_result(source, reached.count, &sample);
}

}  // namespace

std::optional<EvalResult> count_fast_path(const Query& query, const Adapter& source, NodeId start,
                                          const JoinState& state, const OperandScope* outer) {
  // Joined expressions can drop items and several branches can reach the same node, so neither can
  // be answered by one plain count.
  if (!query.correlations.empty() || query.branches.size() != 1 || query.pipeline.size() != 1) return std::nullopt;
  const Push& stage = query.pipeline.front();
  // The kind is tested first because the call is dereferenced right after it.
  if (stage.kind() != PushKind::Agg || stage.call()->name != "count" || !stage.call()->args.empty())
    return std::nullopt;
  const Branch& branch = query.branches.front();
  // Only the two anchors that give a single start node are handled.
  NodeId from = 0;
  if (branch.anchor.kind == AnchorKind::None) from = start;
  else if (branch.anchor.kind == AnchorKind::Anchored) from = source.root();
  else return std::nullopt;

  if (std::optional<EvalResult> pushed = pushdown_count(branch, source, from)) return pushed;
  // The source count above uses neither the join state nor the scope, so it may also answer a
  // nested query. The walk does evaluate filters, which could refer to outer items, so it is
  // limited to evaluations that have none.
  if (outer != nullptr || !state.joined_results.empty()) return std::nullopt;
  return walking_count(branch, source, from);
}

}  // namespace nilvo
