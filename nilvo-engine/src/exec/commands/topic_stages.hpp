#pragma once

// The per-capsa stages that work on a capsa's topic: the filter, the expression
// push, the subcontext and the append of a written item list. Each consumes the
// context and writes its result into the same storage, in input order, at most
// one output capsa per input capsa; none fails as a call (failures are recorded
// in the run frame). Each runs over the dispatcher's per-capsa frame.

#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stage_frame.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// Keeps the capsae whose condition holds. A capsa with bound nodes is tested
// with them; one without goes through the step filter at its anchor (which
// tries pending join positions). A kept capsa whose condition made a grouped
// match carries exactly that match's groups; otherwise its captures stay.
Context filter_stage(Context context, const FilterStage& stage, const StageEnv& env);

// `.name(expr)`: the expression's value (Null for none, a List for several)
// becomes the topic and a register; the capsa's nodes become only the nodes
// the expression touched.
Context expression_push_stage(Context context, const ExprPushStage& stage, const StageEnv& env);

// `.name(query)`: the nested query runs from the capsa's anchor with the capsa
// as its enclosing scope; its folded value and nodes become the topic, the
// nodes and a register.
Context subcontext_stage(Context context, const SubcontextStage& stage, const StageEnv& env);

// `+| %(…)` and `+|! %(…)`: the evaluated items are appended to the topic (Null
// for a node capsa). A refusal is recorded as "+|: " and the message, and that
// capsa goes on with the topic Null.
Context list_append_stage(Context context, const AppendFieldsStage& stage, const StageEnv& env);

}  // namespace nilvo
