#pragma once

// A pipeline's stages run in order over the context.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nilvo {

// One call of the run: a stage dispatched alone, or an "@| group(…)" and the
// bare "| count" after it, fused into one keyed call with the count flag.
struct PlannedStage {
  std::size_t index = 0;  // of the stage (the group stage when fused)
  bool fused_count = false;
};

// Pure: the calls a slice of stages makes, in order.
std::vector<PlannedStage> plan_pipeline(std::span<const Push> stages);

// `base` counts the query's stages before this slice. Only a top-level
// pipeline numbers its stages; a fused count takes no number of its own.
std::vector<Capsa> run_pipeline(std::span<const Push> stages, std::uint64_t base, bool top_level,
                                std::vector<Capsa> context, const StageEnv& env);

}  // namespace nilvo
