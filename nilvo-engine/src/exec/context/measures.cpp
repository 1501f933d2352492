/*
 * Evaluates measures that compare two expressions over a set of capsae, either a context or the
 * members of a group. Both sources are wrapped as a function that hands each capsa and its
 * position to a visitor, so one routine collects the pairs and picks the label or the numeric
 * calculation by the call's name. The context stage then puts the single value in a new capsa that
 * carries the nodes of the whole input.
 */
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The pairs of each member `for_each` hands out, member k at ordinal k + 1.
template <class ForEach>
std::vector<std::pair<Value, Value>> collect_label_pairs(ForEach for_each, const Expr& first, const Expr& second,
                                                         const StageEnv& env) {
  std::vector<std::pair<Value, Value>> pairs;
  for_each([&](std::size_t k, const Capsa& capsa) {
    // A dropped capsa leaves no gap in pairs, yet k still counts it: if the second of three gives
    // none, the two pairs kept come from ordinals 1 and 3.
    if (auto pair = argument_pair_of_capsa(first, second, env, k, capsa)) pairs.push_back(std::move(*pair));
  });
  return pairs;
}

template <class ForEach>
std::vector<std::pair<double, double>> collect_number_pairs(ForEach for_each, const Expr& first, const Expr& second,
                                                            const StageEnv& env) {
  std::vector<std::pair<double, double>> pairs;
  for_each([&](std::size_t k, const Capsa& capsa) {
    if (auto pair = number_pair_of_capsa(first, second, env, k, capsa)) pairs.push_back(*pair);
  });
  return pairs;
}

auto each_of(std::span<const Capsa> capsae) {
  // The span is captured by value but does not own the capsae, which must outlive the returned
  // function.
  return [capsae](auto&& visit) {
    for (std::size_t k = 0; k < capsae.size(); ++k) visit(k, capsae[k]);
  };
}

template <class ForEach>
Value pair_measure(const Call& call, ForEach for_each, const StageEnv& env) {
  // The pointers look into the call's arguments, so the call must stay alive while the pairs are
  // collected.
  const std::vector<const Expr*> operands = operand_arguments(call.args);
  // Any other number of expressions measures no pairs.
  const bool paired = operands.size() == 2;
  // Label measures receive the values as they are, numeric ones only pairs that read as numbers.
  // Just one branch collects, so the expressions are not evaluated a second time for the other
  // form.
  if (builtin_is_label_measure(call.name))
    return paired_label_measure(call.name, paired ? collect_label_pairs(for_each, *operands[0], *operands[1], env)
                                                  : std::vector<std::pair<Value, Value>>{});
  return paired_numeric_measure(call.name, paired ? collect_number_pairs(for_each, *operands[0], *operands[1], env)
                                                  : std::vector<std::pair<double, double>>{});
}

}  // namespace

std::vector<std::pair<Value, Value>> label_pairs(std::span<const Capsa> capsae, const Expr& first, const Expr& second,
                                                 const StageEnv& env) {
  return collect_label_pairs(each_of(capsae), first, second, env);
}

std::vector<std::pair<double, double>> number_pairs(std::span<const Capsa> capsae, const Expr& first,
                                                    const Expr& second, const StageEnv& env) {
  return collect_number_pairs(each_of(capsae), first, second, env);
}

Value evaluate_pair_measure(const Call& call, std::span<const Capsa> capsae, const StageEnv& env) {
  return pair_measure(call, each_of(capsae), env);
}

Value evaluate_members_pair_measure(const Call& call, const MemberList& members, const StageEnv& env) {
  // The visitor is passed straight to the member list, so no separate list of capsae is built
  // here.
  return pair_measure(call, [&](auto&& visit) { members.visit(visit); }, env);
}

Context context_measure_command(const Call& call, Context context, const StageEnv& env) {
  Value value = evaluate_pair_measure(call, context, env);
  const NodeSample sample = merge_context_sample({}, context);
  // front() needs a capsa, hence the separate case for an empty context.
  const NodeId anchor = context.empty() ? env.source->root() : context.front().anchor;
  Context out;
  out.push_back(new_capsa(anchor, std::move(value)));
  // The nodes come from the sample merged over all the input capsae, including those that gave no
  // pair.
  out.back().nodes = node_set_of_sample(sample);
  return out;
}

}  // namespace nilvo
