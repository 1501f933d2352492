/*
 * Turns a call's expression arguments into literals through one scope and one evaluation
 * environment shared by them all, cloning the other arguments in place so that positions hold.
 */
#include "nilvo-engine/src/exec/commands/jaccard.hpp"

#include "nilvo-engine/src/exec/operand/eval_operand.hpp"

#include <utility>

namespace nilvo {

Call jaccard_operands(const Call& call, const std::vector<Capsa>& context, const StageEnv& env) {
  // With no first capsa there is no frame to evaluate in, so the expressions stay as they are.
  if (context.empty()) return call.clone();
  Call rewritten;
  rewritten.name = call.name;
  rewritten.args.reserve(call.args.size());
  const Capsa& first = context.front();
  const OperandScope scope = capsa_scope(first, 1, env);
  const EvalEnv eval = capsa_eval_env(first, scope, env);
  for (const CommandArg& arg : call.args) {
    const auto* expression = std::get_if<ExpressionArg>(&arg.node);
    if (expression == nullptr) {
      rewritten.args.push_back(arg.clone());
      continue;
    }
    // A lone value that is already a List is passed on as it is, not wrapped in another.
    std::vector<Value> values = eval_operand(*env.source, first.anchor, expression->expr, eval);
    // One value stands for itself; none or several make the set as a List.
    Value value = values.size() == 1 ? std::move(values.front()) : list_value(std::move(values));
    rewritten.args.push_back(CommandArg{LiteralArg{std::move(value)}});
  }
  return rewritten;
}

}  // namespace nilvo
