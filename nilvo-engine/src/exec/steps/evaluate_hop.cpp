#include "nilvo-engine/src/exec/steps/evaluate_hop.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/downward_hops.hpp"

#include <string>

namespace nilvo {

void evaluate_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                  std::span<const Register> registers, std::vector<NodeId>& out) {
  switch (hop.axis.kind) {
    case AxisKind::Children:
      child_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::Descendants:
      descendant_hop(source, node, hop, env, marks, registers, out);
      return;
    case AxisKind::WholeArbor:
      whole_arbor_hop(source, node, hop, env, marks, registers, out);
      return;
    default:
      break;
  }
  // Recorded rather than answered empty in silence: a run over a hop that
  // cannot be walked yet fails with this message instead of a short result.
  record_source_error("not yet supported: the '" + std::string(axis_text(hop.axis.kind)) + "' hop");
}

}  // namespace nilvo
