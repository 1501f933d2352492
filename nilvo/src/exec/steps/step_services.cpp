#include "nilvo/src/exec/steps/step_services.hpp"

#include "nilvo/src/exec/operand/eval_operand.hpp"
#include "nilvo/src/exec/operand/eval_predicate.hpp"
#include "nilvo/src/exec/operand/eval_subcontext.hpp"
#include "nilvo/src/exec/steps/evaluate_hop.hpp"

namespace nilvo {

const StepServices& default_step_services() {
  // Made once, on first use; never changed, so every thread may read it.
  static const StepServices services{evaluate_hop, eval_predicate, eval_operand, eval_subcontext};
  return services;
}

}  // namespace nilvo
