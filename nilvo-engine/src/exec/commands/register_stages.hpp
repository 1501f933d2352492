#pragma once

// The stages that file registers and read them back: the push, the fields push,
// the aggregate push and the recall. Each maps the context in place and leaves
// the capsa's other lists as they were; only the fields push can fail, and it
// records its message and passes the capsa on unchanged.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// `| .name`, `| .`: a value capsa files its topic, a node capsa gets a mark.
Context push_stage(Context context, const PushStage& stage);

// `| .%`: every field of a record topic becomes a register of its own name.
Context fields_push_stage(Context context);

// A recall reference after `|`: the recalled value and nodes become the topic
// and the nodes; the registers stay filed.
Context recall_stage(Context context, const RecallStage& stage);

// `@| .name(body)`: the body evaluated once over the gathered context, inside
// its own collector, and filed on every capsa at the capsa's own anchor. An
// empty context is returned as it is, the body not evaluated.
Context agg_push_stage(Context context, const AggPushStage& stage, const StageEnv& env);

// `@| $.name`, `@| $.N`: one capsa, the gathered context (also of an empty
// one), holding the recalled register of the registers all capsae share;
// Null when they do not share it.
Context aggregate_recall_stage(Context context, const AggRecallStage& stage, const StageEnv& env);

}  // namespace nilvo
