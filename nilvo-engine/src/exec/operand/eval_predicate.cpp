#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/operand/kinds.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"

#include <re2/re2.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- conditions

namespace {

bool truth_holds(const Adapter& source, NodeId node, const PredicateTruth& truth, EvalEnv env, DirectRead read) {
  Value single;
  std::vector<Value> several;
  const std::span<const Value> values = direct_operand_values(source, node, truth.expr, env, read, single, several);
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

bool comparison_holds(const Adapter& source, NodeId node, const PredicateCompare& compare, EvalEnv env,
                      DirectRead read) {
  if (const auto* pattern = std::get_if<ExprPattern>(&compare.right.node)) {
    return pattern_holds(source, node, compare, *pattern, env);
  }
  Value left_single;
  Value right_single;
  std::vector<Value> left_several;
  std::vector<Value> right_several;
  const std::span<const Value> left =
      direct_operand_values(source, node, compare.left, env, read, left_single, left_several);
  const std::span<const Value> right =
      direct_operand_values(source, node, compare.right, env, read, right_single, right_several);
  if (left.empty() || right.empty()) return false;
  const literal_parser units(source);
  for (const Value& l : left) {
    for (const Value& r : right) {
      if (compare_values_op(l, compare.op, r, units)) return true;
    }
  }
  return false;
}

bool leaf_holds(const Adapter& source, NodeId node, const Predicate& leaf, EvalEnv env, DirectRead read) {
  if (const auto* truth = std::get_if<PredicateTruth>(&leaf.node)) {
    return truth_holds(source, node, *truth, env, read);
  }
  if (const auto* compare = std::get_if<PredicateCompare>(&leaf.node)) {
    return comparison_holds(source, node, *compare, env, read);
  }
  return false;
}

// A lone truth test or comparison of direct operands notes only the node it
// stands on, which the condition's collector would drop again: it is read
// without the collector.
bool is_direct_leaf(const Predicate& predicate, EvalEnv env) {
  if (const auto* truth = std::get_if<PredicateTruth>(&predicate.node)) return is_direct_operand(truth->expr, env);
  if (const auto* compare = std::get_if<PredicateCompare>(&predicate.node)) {
    return is_direct_operand(compare->left, env) && is_direct_operand(compare->right, env);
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
  const DirectRead read = read_fast_paths() ? DirectRead::noted : DirectRead::general;
  if (read != DirectRead::general && is_direct_leaf(predicate, env)) {
    return leaf_holds(source, node, predicate, env, DirectRead::unnoted);
  }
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
    bool result = current != nullptr && leaf_holds(source, node, *current, env, read);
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

// ---------------------------------------------------------------- captures

namespace {

// The groups of the first match in `text`, or none.
std::optional<RegexCaptures> first_match(const re2::RE2& regex, std::size_t groups, std::string_view text) {
  std::vector<re2::StringPiece> pieces(groups + 1);
  if (!regex.Match(text, 0, text.size(), re2::RE2::UNANCHORED, pieces.data(), static_cast<int>(pieces.size()))) {
    return std::nullopt;
  }
  // A group that took no part is a null piece, which reads as the empty text.
  RegexCaptures captures;
  captures.numbered.reserve(groups);
  for (std::size_t i = 1; i <= groups; ++i) {
    const re2::StringPiece& piece = pieces[i];
    captures.numbered.push_back(piece.empty() ? std::string() : std::string(piece.data(), piece.size()));
  }
  for (const auto& [index, name] : regex.CapturingGroupNames()) {
    if (index < 1 || static_cast<std::size_t>(index) > groups) continue;
    captures.named.emplace_back(name, captures.numbered[static_cast<std::size_t>(index) - 1]);
  }
  return captures;
}

std::optional<RegexCaptures> comparison_captures(const Adapter& source, NodeId node, const PredicateCompare& compare,
                                                 EvalEnv env) {
  if (compare.op != CompareOp::Match) return std::nullopt;
  // A name pattern yields no value: its Null displays as the empty pattern,
  // which has no group.
  if (compare.right.kind() == ExprKind::Pattern) return std::nullopt;

  std::string pattern;
  display_value(eval_operand_first(source, node, compare.right, env), pattern);
  const RegexHandle regex = reported_regex(pattern);
  if (!regex) return std::nullopt;
  const int groups = regex->NumberOfCapturingGroups();
  if (groups <= 0) return std::nullopt;

  const auto left = eval_operand(source, node, compare.left, env);
  std::string text;
  for (const Value& value : left) {
    text.clear();
    display_value(value, text);
    if (std::optional<RegexCaptures> captures = first_match(*regex, static_cast<std::size_t>(groups), text)) {
      return captures;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<RegexCaptures> predicate_captures(const Adapter& source, NodeId node, const Predicate& predicate,
                                                EvalEnv env) {
  env.bound = {};
  const ScratchHold dropped;
  // Of "or" and "and" the right side wins when it has captures, so the whole
  // condition gives those of its last comparison, in written order, that has
  // any. Every comparison is asked in that order, as a walk with a stack of its
  // own, however deep the connectives nest.
  std::optional<RegexCaptures> result;
  std::vector<const Predicate*> pending{&predicate};
  while (!pending.empty()) {
    const Predicate* current = pending.back();
    pending.pop_back();
    if (current == nullptr) continue;  // a part missing from a hand-built tree
    if (const auto* negation = std::get_if<PredicateNot>(&current->node)) {
      pending.push_back(negation->operand.get());
    } else if (const auto* either = std::get_if<PredicateOr>(&current->node)) {
      pending.push_back(either->right.get());
      pending.push_back(either->left.get());
    } else if (const auto* both = std::get_if<PredicateAnd>(&current->node)) {
      pending.push_back(both->right.get());
      pending.push_back(both->left.get());
    } else if (const auto* compare = std::get_if<PredicateCompare>(&current->node)) {
      if (std::optional<RegexCaptures> captures = comparison_captures(source, node, *compare, env)) {
        result = std::move(captures);
      }
    }
  }
  return result;
}

}  // namespace nilvo
