#include "nilvo-engine/src/exec/context/capsa_readings.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"

#include <utility>
#include <vector>

namespace nilvo {

std::vector<std::pair<Value, Value>> label_pairs(std::span<const Capsa> capsae, const Expr& first, const Expr& second,
                                                 const StageEnv& env) {
  std::vector<std::pair<Value, Value>> pairs;
  for (std::size_t k = 0; k < capsae.size(); ++k)
    if (auto pair = argument_pair_of_capsa(first, second, env, k, capsae[k])) pairs.push_back(std::move(*pair));
  return pairs;
}

std::vector<std::pair<double, double>> number_pairs(std::span<const Capsa> capsae, const Expr& first,
                                                    const Expr& second, const StageEnv& env) {
  std::vector<std::pair<double, double>> pairs;
  for (std::size_t k = 0; k < capsae.size(); ++k)
    if (auto pair = number_pair_of_capsa(first, second, env, k, capsae[k])) pairs.push_back(*pair);
  return pairs;
}

Value evaluate_pair_measure(const Call& call, std::span<const Capsa> capsae, const StageEnv& env) {
  const std::vector<const Expr*> operands = operand_arguments(call.args);
  // Any other number of expressions measures no pairs.
  const bool paired = operands.size() == 2;
  if (builtin_is_label_measure(call.name))
    return paired_label_measure(call.name, paired ? label_pairs(capsae, *operands[0], *operands[1], env)
                                                  : std::vector<std::pair<Value, Value>>{});
  return paired_numeric_measure(call.name, paired ? number_pairs(capsae, *operands[0], *operands[1], env)
                                                  : std::vector<std::pair<double, double>>{});
}

Context context_measure_command(const Call& call, Context context, const StageEnv& env) {
  Value value = evaluate_pair_measure(call, context, env);
  const NodeSample sample = merge_context_sample({}, context);
  const NodeId anchor = context.empty() ? env.source->root() : context.front().anchor;
  Context out;
  out.push_back(new_capsa(anchor, std::move(value)));
  out.back().nodes = node_set_of_sample(sample);
  return out;
}

}  // namespace nilvo
