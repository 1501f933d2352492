#pragma once

// The per-capsa record stages: `| %(…)` makes each topic a record of its items;
// `| .%(…)`, `| .name%(…)` and their `%%` forms also file it as a register, the
// `%%` forms starting from the capsa's named registers. A capsa whose items fail
// records the message and goes on with the topic Null, its nodes and registers
// as they were. Both map the context in place.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>

namespace nilvo {

Context record_push_stage(Context context, const RecordPushStage& stage, const StageEnv& env);

// The command "rec": its arguments are the record's items.
Context record_command_stage(Context context, std::span<const CommandArg> items, const StageEnv& env);

// `@| %(…)` and `@| %%(…)`: one capsa, the gathered context (also of an empty
// one), its topic the record of the items evaluated over it; the `%%` form
// starts from the registers the whole context shares. Failing items leave the
// gathered capsa with the topic Null.
Context aggregate_record_stage(Context context, const AggRecordStage& stage, const StageEnv& env);

}  // namespace nilvo
