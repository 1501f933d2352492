// Conditions of a few common shapes, read once per run of a step's predicates
// and then tested on each candidate without the evaluator: no operand values
// gathered, no scope built, no search for bindings, and a literal read as a
// number once rather than once per candidate.

#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// A child step by one literal name with positions at most: what such a path
// operand reaches is the step's own hop from the node, with no condition of
// its own to evaluate.
const PlainStep* plain_child_step(const Branch& branch) {
  if (branch.anchor.kind != AnchorKind::None || branch.steps.size() != 1) return nullptr;
  const auto* step = std::get_if<PlainStep>(&branch.steps.front().node);
  if (step == nullptr || step->axis.kind != AxisKind::Children || !step->labels.empty()) return nullptr;
  if (literal_step_name(*step) == nullptr || !step_filters_keep_all(*step)) return nullptr;
  for (const StepFilter& part : step->predicates) {
    if (std::holds_alternative<StepFilterExpr>(part.node)) return nullptr;
  }
  return step;
}

const Branch* path_branch(const Expr& operand) {
  const auto* path = std::get_if<ExprPath>(&operand.node);
  return path == nullptr ? nullptr : &path->branch;
}

}  // namespace

std::optional<ConditionRun> ConditionRun::compile(std::span<const Predicate* const> run,
                                                  const StepCandidateTest& test) {
  // Inside a join the conditions are searched over assignments; bound nodes
  // and a run with the fast paths off take the evaluator.
  if (run.empty() || !test.env.bound.empty() || !read_fast_paths()) return std::nullopt;
  if (test.env.join != nullptr && !test.env.join->joined_results.empty()) return std::nullopt;
  ConditionRun compiled;
  for (const Predicate* predicate : run) {
    Leaf leaf;
    if (const auto* compare = std::get_if<PredicateCompare>(&predicate->node)) {
      const auto* literal = std::get_if<ExprLiteral>(&compare->right.node);
      const Branch* branch = path_branch(compare->left);
      if (literal == nullptr || branch == nullptr || !branch->projection) return std::nullopt;
      std::optional<TextComparison> comparison = TextComparison::of(compare->op, literal->value);
      if (!comparison) return std::nullopt;
      if (!branch->steps.empty()) {
        leaf.step = plain_child_step(*branch);
        if (leaf.step == nullptr) return std::nullopt;
      } else if (branch->anchor.kind != AnchorKind::None) {
        return std::nullopt;
      }
      leaf.projection = &*branch->projection;
      leaf.op = compare->op;
      leaf.literal = &literal->value;
      leaf.comparison = std::move(comparison);
    } else if (const auto* truth = std::get_if<PredicateTruth>(&predicate->node)) {
      // Only a path that reaches nodes and projects nothing: true for a node reached.
      const Branch* branch = path_branch(truth->expr);
      if (branch == nullptr || branch->projection) return std::nullopt;
      leaf.step = plain_child_step(*branch);
      if (leaf.step == nullptr) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (leaf.step != nullptr) leaf.plan = child_hop_plan(*leaf.step);
    compiled.leaves_.push_back(std::move(leaf));
  }
  return compiled;
}

bool ConditionRun::compares(const Adapter& source, NodeId node, const Leaf& leaf) {
  // A text or a number read in place; other views make their (small) value.
  const ScalarView view = projection_scalar(source, node, *leaf.projection);
  if (view.kind == ScalarView::Kind::text) return leaf.comparison->holds(view.text);
  const Value value =
      view.kind != ScalarView::Kind::none ? scalar_view_value(view) : projection_value(source, node, *leaf.projection);
  if (value.is(ValueTag::Text)) return leaf.comparison->holds(value.as_text());
  // Two numbers meet by their order alone, without the loose rules' other kinds.
  if (value.is(ValueTag::Integer) || value.is(ValueTag::Float)) {
    if (const std::optional<bool> held = leaf.comparison->holds_number(value)) return *held;
  }
  return compare_values_op(value, leaf.op, *leaf.literal, literal_parser(source));
}

bool ConditionRun::leaf_holds(const Adapter& source, NodeId node, const Leaf& leaf) const {
  if (leaf.step == nullptr) return compares(source, node, leaf);
  reached_.clear();
  child_hop(source, node, *leaf.step, leaf.plan, EvalEnv{}, {}, {}, reached_);
  if (leaf.projection == nullptr) return !reached_.empty();
  for (NodeId child : reached_) {
    if (compares(source, child, leaf)) return true;
  }
  return false;
}

bool ConditionRun::holds(const Adapter& source, NodeId node) const {
  for (const Leaf& leaf : leaves_) {
    if (!leaf_holds(source, node, leaf)) return false;
  }
  return true;
}

}  // namespace nilvo
