#include "nilvo/src/exec/operand/eval_operand.hpp"

#include "nilvo/src/exec/run/context.hpp"

#include <utility>

namespace nilvo {

std::vector<Value> eval_operand(const Adapter&, NodeId, const Expr&, EvalEnv) {
  // Recorded, not returned: the caller goes on with no value, and the run
  // then fails with this message instead of a quietly wrong result.
  record_source_error("not yet supported: operand evaluation");
  return {};
}

Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env,
                            const StepServices& services) {
  std::vector<Value> values = services.operand(source, current, operand, env);
  if (values.empty()) return Value();
  if (values.size() == 1) return std::move(values.front());
  return list_value(std::move(values));
}

}  // namespace nilvo
