/*
 * Finds the one node that a parent or adjacent-sibling step can reach, then puts it through the
 * step's node test, so the resulting list holds one node or none.
 */
#include "nilvo-engine/src/exec/steps/near_candidates.hpp"

#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/steps/collectors.hpp"

namespace nilvo {

std::optional<NodeId> near_step_target(const Adapter& source, NodeId node, AxisKind kind) {
  switch (kind) {
    case AxisKind::Parent:
      return source.parent(node);
    case AxisKind::NextSibling:
      return sibling_at_offset(source, node, 1);
    case AxisKind::PrevSibling:
      return sibling_at_offset(source, node, -1);
    // Another axis gives no target, which the caller sees as an empty candidate list.
    default:
      return std::nullopt;
  }
}

std::vector<NodeId> near_step_candidates(const Adapter& source, NodeId node, const PlainStep& step) {
  return single_step_candidate(source, near_step_target(source, node, step.axis.kind), step);
}

}  // namespace nilvo
