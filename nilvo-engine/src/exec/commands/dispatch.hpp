#pragma once

// One stage of a pipeline applied to the context. The route is decided by a
// pure function of the stage and the context's shape; `dispatch_command` runs
// the per-stage analyses once, checks the shell permission, and hands the
// context to the route's body.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-engine/src/exec/commands/stage_route.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace nilvo {

// The word of a route, for messages: "the '…' stage".
std::string_view route_word(StageRoute route) noexcept;

struct ContextShape {
  bool has_node_capsa = false;  // some capsa has no topic
};

ContextShape context_shape(const std::vector<Capsa>& context) noexcept;

// Pure: the route of a stage over a context of that shape.
StageRoute route_stage(const Push& stage, ContextShape shape) noexcept;
StageRoute route_command(PushKind kind, std::string_view name, ContextShape shape) noexcept;

// Never fails as a call: a failing stage records its message and yields the
// context its rule names (an empty one for a refused stage).
std::vector<Capsa> dispatch_command(const Push& stage, std::vector<Capsa> context, const StageEnv& env);

}  // namespace nilvo
