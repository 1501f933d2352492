#include "nilvo/src/exec/steps/evaluate_hop.hpp"

#include "nilvo/src/exec/run/context.hpp"

namespace nilvo {

void evaluate_hop(const Adapter&, NodeId, const PlainStep&, EvalEnv, std::span<const Mark>, std::span<const Register>,
                  std::vector<NodeId>&) {
  // Recorded rather than answered empty in silence: a run that needs a hop
  // fails with this message instead of a quietly short result.
  record_source_error("not yet supported: hop evaluation");
}

}  // namespace nilvo
