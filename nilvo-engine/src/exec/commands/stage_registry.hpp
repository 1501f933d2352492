#pragma once

// The one table of pipeline stages. A row per route names the stages it takes
// (by push kind and, for "cmd" and "agg" stages, by command name or a test on
// the name) and the handler it hands them to; routing, a route's name and word
// and the handler lookup all read the rows. A new stage is a row and its handler.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstdint>
#include <string_view>

namespace nilvo {

struct ContextShape {
  bool has_node_capsa = false;  // some capsa has no topic
};

// A route: one row of the table.
struct StageRoute {
  std::uint8_t row = 0;
  friend constexpr bool operator==(StageRoute, StageRoute) noexcept = default;
};

// What a handler gets besides the context.
struct StageRequest {
  const Push& stage;           // as written
  const Call* call = nullptr;  // the call to run: the stage's own, or the one its row prepared
  bool fused_count = false;    // a bare "| count" follows this "@| group(…)"
};

using StageHandler = Context (*)(const StageRequest& request, Context context, const StageEnv& env);

// Pure: the route of a stage over a context of that shape.
StageRoute route_stage(const Push& stage, ContextShape shape) noexcept;
// A call by its name alone: "@|" for an "agg" stage, any other kind as "|".
StageRoute route_command(PushKind kind, std::string_view name, ContextShape shape) noexcept;

// The route's own name, one per row ("table-reading").
std::string_view route_name(StageRoute route) noexcept;
// The word of a route, for messages: "the '…' stage".
std::string_view route_word(StageRoute route) noexcept;

// Runs the route's row on the request: the call its row prepares, if any, then
// its handler. A route without a handler records "not yet supported: …" and
// answers an empty context.
Context run_route(StageRoute route, const StageRequest& request, Context context, const StageEnv& env);

// "@| group(…)" directly followed by a bare "| count": the pair is one keyed
// call that counts the members.
bool fuses_with_next(const Push& stage, const Push& next) noexcept;

}  // namespace nilvo
