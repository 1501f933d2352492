#include "nilvo-engine/src/exec/correlate/count_fast_path.hpp"

namespace nilvo {

std::optional<EvalResult> count_fast_path(const Query&, const Adapter&, NodeId, const JoinState&,
                                          const OperandScope*) {
  return std::nullopt;
}

}  // namespace nilvo
