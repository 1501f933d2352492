#pragma once

// "| name(…)" over each capsa on its own: the capsa's topic goes into the
// built-in, and every value that comes back becomes one capsa of the next
// context.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// Calls the built-in once per capsa, in context order, with the topic (Null for
// a node capsa). Expression arguments are evaluated for each capsa (first
// value, Null for none, no ordinal); a call without them is handed over as it
// is. No value drops the capsa; each value gives a capsa with the input's
// anchor, registers, captures, marks, bound nodes and edges, no piped members,
// and the input's sampled nodes with one new empty part list shared by all the
// capsae made from that input. Refusals are the built-in's to record.
Context apply_builtin_per_capsa(const Call& call, Context context, const StageEnv& env);

}  // namespace nilvo
