#include "nilvo-engine/src/exec/commands/pipeline.hpp"

#include "nilvo-engine/src/exec/commands/dispatch.hpp"
#include "nilvo-engine/src/exec/commands/stage_registry.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <utility>

namespace nilvo {

std::vector<PlannedStage> plan_pipeline(std::span<const Push> stages) {
  std::vector<PlannedStage> plan;
  for (std::size_t index = 0; index < stages.size();) {
    const bool fused = index + 1 < stages.size() && fuses_with_next(stages[index], stages[index + 1]);
    plan.push_back(PlannedStage{index, fused});
    index += fused ? 2 : 1;
  }
  return plan;
}

std::vector<Capsa> run_pipeline(std::span<const Push> stages, std::uint64_t base, bool top_level,
                                std::vector<Capsa> context, const StageEnv& env) {
  for (const PlannedStage& planned : plan_pipeline(stages)) {
    if (top_level) set_stage_ordinal(base, planned.index);
    const Push& stage = stages[planned.index];
    if (planned.fused_count) {
      // The pair goes straight to the group's handler, which counts the members.
      const StageRoute route = route_stage(stage, context_shape(context));
      context = run_route(route, StageRequest{stage, stage.call(), true}, std::move(context), env);
    } else {
      context = dispatch_command(stage, std::move(context), env);
    }
  }
  return context;
}

}  // namespace nilvo
