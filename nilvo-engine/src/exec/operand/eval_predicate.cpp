#include "nilvo-engine/src/exec/operand/eval_predicate.hpp"

#include "nilvo-engine/src/adapter/literal_parser.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <variant>
#include <vector>

namespace nilvo {

namespace {

bool truth_holds(const Adapter& source, NodeId node, const PredicateTruth& truth, EvalEnv env) {
  const auto values = eval_operand(source, node, truth.expr, env);
  for (const Value& value : values) {
    if (value_truthy(value)) return true;
  }
  return false;
}

// The right side is a name pattern: it is matched, never evaluated. "!=" asks
// for a left value that does not match, every other operator for one that does.
bool pattern_holds(const Adapter& source, NodeId node, const PredicateCompare& compare, const ExprPattern& pattern,
                   EvalEnv env) {
  const bool wanted = compare.op != CompareOp::Ne;
  const auto left = eval_operand(source, node, compare.left, env);
  for (const Value& value : left) {
    if (display_matches_text(pattern.segments, value) == wanted) return true;
  }
  return false;
}

bool comparison_holds(const Adapter& source, NodeId node, const PredicateCompare& compare, EvalEnv env) {
  if (const auto* pattern = std::get_if<ExprPattern>(&compare.right.node)) {
    return pattern_holds(source, node, compare, *pattern, env);
  }
  const auto left = eval_operand(source, node, compare.left, env);
  const auto right = eval_operand(source, node, compare.right, env);
  if (left.empty() || right.empty()) return false;
  const literal_parser units(source);
  for (const Value& l : left) {
    for (const Value& r : right) {
      if (compare_values_op(l, compare.op, r, units)) return true;
    }
  }
  return false;
}

bool leaf_holds(const Adapter& source, NodeId node, const Predicate& leaf, EvalEnv env) {
  if (const auto* truth = std::get_if<PredicateTruth>(&leaf.node)) return truth_holds(source, node, *truth, env);
  if (const auto* compare = std::get_if<PredicateCompare>(&leaf.node)) {
    return comparison_holds(source, node, *compare, env);
  }
  return false;
}

// A connective whose left side is being, or has been, evaluated.
struct Pending {
  bool is_or = false;
  const Predicate* right = nullptr;
  bool right_started = false;  // the result now coming up is the right side's
  bool invert = false;         // an odd number of "not" stood above it
};

}  // namespace

bool eval_predicate(const Adapter& source, NodeId node, const Predicate& predicate, EvalEnv env) {
  // The nodes a condition reads say nothing of where a value came from.
  const ScratchHold dropped;
  std::vector<Pending> pending;
  const Predicate* current = &predicate;
  for (;;) {
    // Down the left sides to a truth test or comparison. A part missing from
    // a hand-built tree holds nothing.
    bool invert = false;
    while (current != nullptr) {
      if (const auto* negation = std::get_if<PredicateNot>(&current->node)) {
        invert = !invert;
        current = negation->operand.get();
      } else if (const auto* either = std::get_if<PredicateOr>(&current->node)) {
        pending.push_back({true, either->right.get(), false, invert});
        current = either->left.get();
        invert = false;
      } else if (const auto* both = std::get_if<PredicateAnd>(&current->node)) {
        pending.push_back({false, both->right.get(), false, invert});
        current = both->left.get();
        invert = false;
      } else {
        break;
      }
    }
    bool result = current != nullptr && leaf_holds(source, node, *current, env);
    result = result != invert;

    // Up through the connectives this result decides; the first one it does
    // not decide has its right side evaluated next.
    current = nullptr;
    bool descend = false;
    while (!pending.empty()) {
      Pending& top = pending.back();
      if (top.right_started || (top.is_or ? result : !result)) {
        result = result != top.invert;
        pending.pop_back();
        continue;
      }
      top.right_started = true;
      current = top.right;
      descend = true;
      break;
    }
    if (!descend) return result;
  }
}

}  // namespace nilvo
