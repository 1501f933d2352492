#include "nilvo-engine/src/exec/commands/dispatch.hpp"

#include "nilvo-engine/src/exec/commands/snapshot.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <optional>
#include <string>
#include <utility>

namespace nilvo {

ContextShape context_shape(const std::vector<Capsa>& context) noexcept {
  ContextShape shape;
  for (const Capsa& capsa : context) {
    if (!capsa.topic) {
      shape.has_node_capsa = true;
      break;
    }
  }
  return shape;
}

std::vector<Capsa> dispatch_command(const Push& stage, std::vector<Capsa> context, const StageEnv& env) {
  // The analyses answer nothing for a subcontext stage: its nested query runs
  // per capsa and dispatches its own stages.
  std::optional<ContextSnapshot> snapshot;
  if (stage.kind() != PushKind::Subcontext) {
    if (uses_peer_registers(stage)) snapshot = take_context_snapshot(context);
    const std::vector<std::string> names = topic_property_names(stage);
    if (!names.empty()) {
      std::vector<NodeId> anchors;
      anchors.reserve(context.size());
      for (const Capsa& capsa : context) anchors.push_back(capsa.anchor);
      env.source->prefetch_fields(anchors, names);
    }
  }
  // A stage sees its own snapshot, never one an enclosing stage took.
  StageEnv body_env = env;
  body_env.snapshot = snapshot ? &*snapshot : nullptr;

  const StageRoute route = route_stage(stage, context_shape(context));
  return run_route(route, StageRequest{stage, stage.call()}, std::move(context), body_env);
}

}  // namespace nilvo
