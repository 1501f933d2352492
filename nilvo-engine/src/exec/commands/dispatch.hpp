#pragma once

// One stage of a pipeline applied to the context. The route is decided by a
// pure function of the stage and the context's shape (the stage table);
// `dispatch_command` runs the per-stage analyses once and hands the context to
// the route's row.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-engine/src/exec/commands/stage_registry.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <vector>

namespace nilvo {

ContextShape context_shape(const std::vector<Capsa>& context) noexcept;

// Never fails as a call: a failing stage records its message and yields the
// context its rule names (an empty one for a refused stage).
std::vector<Capsa> dispatch_command(const Push& stage, std::vector<Capsa> context, const StageEnv& env);

}  // namespace nilvo
