#pragma once

// The estimate of two parts of one step taken together, as the mount tree sums the
// answers of its mounts for a descendant step from its root.

#include "nilvo-engine/src/plan/plan.hpp"

namespace nilvo {

// Byte and node ranges add end by end, saturating; requests add saturating at 2^32-1;
// a range or count only one side has is taken from it. The costlier place and the
// lesser certainty stand for the whole.
StepEstimate combine_estimates(const StepEstimate& a, const StepEstimate& b);

}  // namespace nilvo
