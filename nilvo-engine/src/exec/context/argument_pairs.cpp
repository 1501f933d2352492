/*
 * Evaluates two expressions against one capsa and returns their values as a pair, or nothing when
 * either is missing. A scope is built for the capsa first, then each expression runs at the
 * capsa's anchor with its own copy of that scope. The numeric form builds on the value form and
 * converts its result.
 */
#include "nilvo-engine/src/exec/context/argument_pairs.hpp"

#include "nilvo-engine/src/exec/operand/operand_first.hpp"

#include <cstdint>
#include <limits>

namespace nilvo {

namespace {

// The measure's scope of one capsa: the stage scope, with the capsa's members
// as the stage capsae, numbered from 1.
OperandScope measure_scope(const Capsa& capsa, std::size_t position, const StageEnv& env) {
  // Position 0 gives ordinal 1. A position at or above the int64 maximum is held at that maximum,
  // because adding 1 would overflow.
  const std::int64_t ordinal = position < static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
                                   ? static_cast<std::int64_t>(position) + 1
                                   : std::numeric_limits<std::int64_t>::max();
  OperandScope scope = capsa_scope(capsa, ordinal, env);
  // The scope borrows the piped members instead of copying them, so the capsa must outlive it and
  // its list must not change meanwhile. An empty list is passed as a null pointer with count 0.
  scope.stage_capsae = capsa.piped.empty() ? nullptr : capsa.piped.data();
  scope.stage_capsa_count = capsa.piped.size();
  return scope;
}

}  // namespace

std::optional<std::pair<Value, Value>> argument_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa) {
  if (env.source == nullptr) return std::nullopt;
  const OperandScope scope = measure_scope(capsa, position, env);
  Value left = eval_operand_first(*env.source, capsa.anchor, first, capsa_eval_env(capsa, scope, env));
  if (left.is_null()) return std::nullopt;
  // A fresh copy: nothing the first evaluation did to its scope reaches the second.
  const OperandScope again = scope;
  Value right = eval_operand_first(*env.source, capsa.anchor, second, capsa_eval_env(capsa, again, env));
  if (right.is_null()) return std::nullopt;
  return std::pair{std::move(left), std::move(right)};
}

std::optional<std::pair<double, double>> number_pair_of_capsa(const Expr& first, const Expr& second,
                                                              const StageEnv& env, std::size_t position,
                                                              const Capsa& capsa) {
  // Both expressions have been evaluated by the time the first is read as a number, so a
  // non-numeric first value does not spare the second evaluation.
  std::optional<std::pair<Value, Value>> values = argument_pair_of_capsa(first, second, env, position, capsa);
  if (!values) return std::nullopt;
  const std::optional<double> left = value_as_f64(values->first);
  if (!left) return std::nullopt;
  const std::optional<double> right = value_as_f64(values->second);
  if (!right) return std::nullopt;
  return std::pair{*left, *right};
}

}  // namespace nilvo
