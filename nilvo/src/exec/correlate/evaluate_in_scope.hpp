#pragma once

// The evaluation of a query nested in a capsa: the capsa's scope is the outer
// scope, whose marks the anchors and the walk start from.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/exec/correlate/evaluate.hpp"
#include "nilvo/src/exec/correlate/join_state.hpp"
#include "nilvo/src/exec/operand/eval_env.hpp"
#include "nilvo/src/parser/ast.hpp"

namespace nilvo {

// `evaluate_query` with an outer scope (null at top level). So far a query of
// branches only: each branch's anchor gives its start nodes, its steps are
// walked from each, and every node reached becomes a capsa, once, at its first
// arrival: a node capsa, or, for a branch with a projection, a value capsa of
// the projected value sampled at that node; a projection anywhere makes the
// result values. The capsae then run through the query's pipeline (numbered at
// top level only). A joined expression records "not yet supported: …" and
// gives an empty context.
EvalResult evaluate_query_in_scope(const Query& query, const Adapter& source, NodeId start, JoinState& state,
                                   const OperandScope* outer);

}  // namespace nilvo
