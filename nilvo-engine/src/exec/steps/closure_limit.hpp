#pragma once

// How many paths one closure may hold at once, frontier and results together.
// Simple paths of a dense graph multiply with every round; past this the
// closure stops with a message instead of exhausting memory.

#include "nilvo-engine/src/exec/steps/closure.hpp"

#include <cstddef>

namespace nilvo {

inline constexpr std::size_t closure_path_limit = 1'000'000;

// `bounded_closure_step` under another limit (nested groups inherit it).
std::vector<PathRecord> bounded_closure_step_within(const Adapter& source, const GroupStep& group, PathRecord start,
                                                    EvalEnv env, std::size_t path_limit);

}  // namespace nilvo
