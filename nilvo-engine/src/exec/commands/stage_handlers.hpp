#pragma once

// The handler of every route, in one table: the dispatcher prepares a stage
// and calls the handler of its route. Routes whose commands are not built yet
// record "not yet supported: …" and answer an empty context.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-engine/src/exec/commands/stage_route.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// What a handler gets besides the context.
struct StageRequest {
  const Push& stage;           // as written
  const Call* call = nullptr;  // the call to run: the stage's own, or one the dispatcher rewrote
  StageRoute route = StageRoute::BuiltinPerCapsa;
  bool fused_count = false;    // a bare "| count" follows this "@| group(…)"
};

using StageHandler = Context (*)(const StageRequest& request, Context context, const StageEnv& env);

StageHandler stage_handler(StageRoute route) noexcept;

// Installs a handler for the route and answers the one it replaced. For tests:
// the table is process-wide and not guarded.
StageHandler replace_stage_handler(StageRoute route, StageHandler handler) noexcept;

}  // namespace nilvo
