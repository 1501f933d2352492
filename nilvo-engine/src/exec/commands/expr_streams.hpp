#pragma once

// The expression stage and "@| ungroup": per-capsa streams that may turn one
// capsa into several. Both consume the context and build the next one in input
// order; neither fails as a call (evaluation failures are recorded in the run
// frame).

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// Evaluates the expression once per capsa; `$ord` is the capsa's 1-based
// input position. A group keeps one capsa whose topic is Null, the one value or
// the List of all values. Any other capsa gets one output per value (copies
// for several), and one with a Null topic when there is none. Every output's
// nodes are what the evaluation touched, with no parts.
Context expr_stage_stream(Context context, const Expr& expr, const StageEnv& env);

// Each group is replaced by its members in order, each member's registers
// followed by copies of the group's; other capsae pass unchanged. One level
// only: a member that is a group stays a group.
Context ungroup_stream(Context context);

}  // namespace nilvo
