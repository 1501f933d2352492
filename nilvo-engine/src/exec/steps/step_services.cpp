#include "nilvo-engine/src/exec/steps/step_services.hpp"

#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/eval_predicate.hpp"
#include "nilvo-engine/src/exec/operand/eval_subcontext.hpp"
#include "nilvo-engine/src/exec/steps/evaluate_hop.hpp"

#include <utility>

namespace nilvo {

namespace {

// A step keeps a sub-query's value and sample; its parts list stays behind.
SubcontextResult step_subcontext(const Adapter& source, NodeId node, const Query& query, EvalEnv env) {
  SampledValue folded = eval_subcontext(source, node, query, env);
  return SubcontextResult{std::move(folded.value), folded.nodes.sample};
}

}  // namespace

const StepServices& default_step_services() {
  // Made once, on first use; never changed, so every thread may read it.
  static const StepServices services{evaluate_hop, eval_predicate, eval_operand, step_subcontext};
  return services;
}

}  // namespace nilvo
