/*
 * Answers each sub-query with a recorded source error and a default-made result, evaluating
 * nothing.
 */
#include "nilvo/src/exec/operand/eval_subcontext.hpp"

#include "nilvo/src/exec/run/context.hpp"

namespace nilvo {

SubcontextResult eval_subcontext(const Adapter&, NodeId, const Query&, EvalEnv) {
  record_source_error("not yet supported: subcontext evaluation");
  return SubcontextResult{};
}

}  // namespace nilvo
