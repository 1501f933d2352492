/*
 * Evaluates the body of a push at the current node and files its value, node sample, name and
 * origin in a new register.
 */
#include "nilvo-engine/src/exec/steps/push_register.hpp"

#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/eval_subcontext.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <memory>
#include <utility>
#include <variant>

namespace nilvo {

Register push_register(const Adapter& source, const ExprPushStep& push, NodeId node, const PathEdge* edge,
                       EvalEnv env) {
  OperandScope scope;
  scope.edge_label = edge;
  scope.outer = env.scope;
  // `inner` points at the local scope, so it may be used only during this call; the outer scope
  // stays linked through `scope.outer`.
  const EvalEnv inner{env.join, env.bound, &scope};

  Register reg;
  if (const auto* query = std::get_if<std::unique_ptr<Query>>(&push.body)) {
    // The register keeps the sub-query's value and sample; its parts list stays behind.
    SampledValue result = eval_subcontext(source, node, **query, inner);
    reg.value = std::move(result.value);
    reg.nodes.sample = result.nodes.sample;
  } else {
    // Sampling has to start before the operand is evaluated and end right after, so the sample
    // covers just this expression.
    begin_node_sample();
    reg.value = eval_operand_to_value(source, node, std::get<Expr>(push.body), inner);
    reg.nodes.sample = end_node_sample().value_or(NodeSample{});
  }
  reg.name = push.name;
  reg.anchor = node;
  reg.command = current_stage_ordinal();
  return reg;
}

}  // namespace nilvo
