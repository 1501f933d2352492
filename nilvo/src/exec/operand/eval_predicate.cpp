#include "nilvo/src/exec/operand/eval_predicate.hpp"

#include "nilvo/src/exec/run/context.hpp"

namespace nilvo {

bool eval_predicate(const Adapter&, NodeId, const Predicate&, EvalEnv) {
  // False keeps nothing a condition should have dropped; the recorded error
  // makes the run fail instead of answering short.
  record_source_error("not yet supported: predicate evaluation");
  return false;
}

}  // namespace nilvo
