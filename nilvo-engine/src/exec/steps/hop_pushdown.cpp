/*
 * Turns the front part of a hop into a request that a source may answer by itself, and afterwards
 * reads from the answer how much of it was honoured. A literal name, the descendant flag and at
 * most one equality condition go into the request; anything of another shape is left out and stays
 * with the engine. The last function then matches request against answer to tell whether the first
 * predicate is already settled.
 */
#include "nilvo-engine/src/exec/steps/hop_pushdown.hpp"

#include <variant>

namespace nilvo {

namespace {

// "::name": a property of the node in hand, read directly.
const std::string* bare_property_name(const Expr& operand) {
  const auto* path = std::get_if<ExprPath>(&operand.node);
  if (path == nullptr) return nullptr;
  const Branch& branch = path->branch;
  if (branch.anchor.kind != AnchorKind::None || !branch.steps.empty()) return nullptr;
  if (!branch.projection || branch.projection->kind != ProjectionKind::Property || !branch.projection->key) {
    return nullptr;
  }
  return &*branch.projection->key;
}

const Value* text_literal_operand(const Expr& operand) {
  const auto* literal = std::get_if<ExprLiteral>(&operand.node);
  if (literal == nullptr || literal->value.tag() != ValueTag::Text) return nullptr;
  return &literal->value;
}

}  // namespace

const std::string* literal_step_name(const PlainStep& hop) {
  const auto* literal = std::get_if<NameTestName>(&hop.test.node);
  return literal == nullptr ? nullptr : &literal->name;
}

std::optional<StepPredicate> pushdown_condition(const PlainStep& hop) {
  if (hop.predicates.empty()) return std::nullopt;
  const auto* first = std::get_if<StepFilterExpr>(&hop.predicates.front().node);
  if (first == nullptr) return std::nullopt;
  const auto* compare = std::get_if<PredicateCompare>(&first->predicate.node);
  if (compare == nullptr || compare->op != CompareOp::Eq) return std::nullopt;
  const std::string* name = bare_property_name(compare->left);
  const Value* value = text_literal_operand(compare->right);
  if (name == nullptr || value == nullptr) return std::nullopt;
  // The value is a pointer into the hop's own expression, so the hop has to outlive any request
  // built from it.
  return StepPredicate{StepPredicateKind::property_equals, *name, value};
}

ChildStep fast_path_request(const PlainStep& hop, bool descendant) {
  ChildStep request;
  if (const std::string* name = literal_step_name(hop)) request.name = *name;
  request.descendant = descendant;
  if (std::optional<StepPredicate> condition = pushdown_condition(hop)) {
    request.predicates.push_back(std::move(*condition));
  }
  return request;
}

bool first_condition_applied(const ChildStep& request, const StepAnswer& answer) {
  // The request holds one condition at most, so the front flag is the one that belongs to it.
  return !request.predicates.empty() && !answer.applied.empty() && answer.applied.front();
}

}  // namespace nilvo
