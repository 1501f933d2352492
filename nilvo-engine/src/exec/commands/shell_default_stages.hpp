#pragma once

// The "sh" and "default" stages: each rewrites every capsa in place, one capsa
// out for each capsa in, changing only its topic and its node set (whose parts
// start empty again). Anchor, registers and marks stay.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// The first argument gives a command text per capsa; it runs through the
// system shell with the topic on its standard input, and its output becomes
// the topic (Null when it fails, or for no or an empty text, which starts
// nothing). Whether the run allows shell use is the caller's check.
Context shell_stage(const Call& call, Context context, const StageEnv& env);

// A capsa without a topic or with Null takes the first argument's value, and
// only the nodes that argument read; every other capsa keeps its topic and
// its nodes. The argument is evaluated only for the former.
Context default_stage(const Call& call, Context context, const StageEnv& env);

}  // namespace nilvo
