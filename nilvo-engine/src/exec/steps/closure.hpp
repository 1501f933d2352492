#pragma once

// Quantified path-pattern groups: round by round within the quantifier bound,
// with the shortest and longest modes and the refusals of a closure the bound
// would cut short.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/steps/path_record.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// Empty when the closure failed; the failure is recorded as the run's source error.
std::vector<PathRecord> bounded_closure_step(const Adapter& source, const GroupStep& group, PathRecord start,
                                             EvalEnv env);

// The steps of one alternative applied to the paths; empty as soon as a step
// leaves no path.
std::vector<PathRecord> walk_quantified_step(const Adapter& source, std::span<const Step> steps,
                                             std::vector<PathRecord> paths, EvalEnv env);

}  // namespace nilvo
