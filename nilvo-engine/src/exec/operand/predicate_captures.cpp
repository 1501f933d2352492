#include "nilvo-engine/src/exec/operand/predicate_captures.hpp"

#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/operand/operand_first.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <re2/re2.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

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
  const RegexHandle regex = cached_regex(pattern);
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
