#pragma once

// "| #" over a context that has a node capsa: a node capsa gets the table
// written in the document at its node, a capsa with a topic the built-in's
// table reading of that topic.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// Every capsa stays, in order, with its node, members and registers; its topic
// becomes the table (Null when none can be read) and its node set its node
// alone. A table that cannot be read is recorded as "#: " and the message.
Context table_reading_stage(const Call& call, Context context, const StageEnv& env);

}  // namespace nilvo
