#include "nilvo-engine/src/exec/identity/identity.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

namespace nilvo {

TargetOutcome resolve_external_target(const Adapter&, std::string_view, NodeId) {
  // Refused rather than answered empty: a run that needs the target fails
  // saying what is missing instead of giving a short result.
  record_source_error("not yet supported: references that leave the document (node identity)");
  return TargetOutcome{};
}

}  // namespace nilvo
