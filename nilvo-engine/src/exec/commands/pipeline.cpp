#include "nilvo-engine/src/exec/commands/pipeline.hpp"

#include "nilvo-engine/src/exec/commands/dispatch.hpp"
#include "nilvo-engine/src/exec/commands/stage_handlers.hpp"
#include "nilvo-engine/src/exec/run/context.hpp"

#include <utility>

namespace nilvo {

namespace {

// "@| group(…)" directly followed by "| count" with no operands.
bool fuses_with_next(std::span<const Push> stages, std::size_t index) {
  if (index + 1 >= stages.size()) return false;
  const Push& group = stages[index];
  const Push& count = stages[index + 1];
  if (group.kind() != PushKind::Agg || group.call()->name != "group") return false;
  return count.kind() == PushKind::Cmd && count.call()->name == "count" && count.call()->args.empty();
}

}  // namespace

std::vector<PlannedStage> plan_pipeline(std::span<const Push> stages) {
  std::vector<PlannedStage> plan;
  for (std::size_t index = 0; index < stages.size();) {
    const bool fused = fuses_with_next(stages, index);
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
      // The pair goes straight to the keyed commands, which count the members.
      const StageRequest request{stage, stage.call(), StageRoute::KeyedCommands, true};
      context = stage_handler(StageRoute::KeyedCommands)(request, std::move(context), env);
    } else {
      context = dispatch_command(stage, std::move(context), env);
    }
  }
  return context;
}

}  // namespace nilvo
