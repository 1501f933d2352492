#include "nilvo/src/exec/correlate/evaluate.hpp"

#include "nilvo/src/exec/run/context.hpp"

namespace nilvo {

EvalResult evaluate_query(const Query&, const Adapter&, NodeId, JoinState&, const std::vector<Capsa>*) {
  // Recorded, not returned: the driver turns it into a refusal, so a caller
  // never mistakes the empty context for a real empty result.
  record_source_error("not yet supported: query evaluation");
  return {};
}

}  // namespace nilvo
