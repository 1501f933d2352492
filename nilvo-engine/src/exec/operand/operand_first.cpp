/*
 * Evaluates the whole operand and moves out its front value, so the later values are still
 * computed before they are dropped.
 */
#include "nilvo-engine/src/exec/operand/operand_first.hpp"

#include "nilvo-engine/src/exec/operand/eval_operand.hpp"

#include <utility>
#include <vector>

namespace nilvo {

Value eval_operand_first(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env) {
  std::vector<Value> values = eval_operand(source, current, operand, env);
  if (values.empty()) return Value();
  return std::move(values.front());
}

}  // namespace nilvo
