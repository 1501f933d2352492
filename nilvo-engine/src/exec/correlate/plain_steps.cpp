#include "nilvo-engine/src/exec/correlate/plain_steps.hpp"

namespace nilvo {

std::optional<std::vector<const PlainStep*>> plain_steps_of_path(std::span<const Step> segments) {
  std::vector<const PlainStep*> steps;
  steps.reserve(segments.size());
  for (const Step& segment : segments) {
    const auto* plain = std::get_if<PlainStep>(&segment.node);
    // Label tests match by a different rule than the name test the shortcut walks with.
    if (plain == nullptr || !plain->labels.empty()) return std::nullopt;
    steps.push_back(plain);
  }
  return steps;
}

}  // namespace nilvo
