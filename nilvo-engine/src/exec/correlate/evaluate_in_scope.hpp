#pragma once

// The evaluation of a query nested in a capsa: the capsa's scope is the outer
// scope, whose marks the anchors and the walk start from.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/correlate/evaluate.hpp"
#include "nilvo-engine/src/exec/correlate/join_state.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// `evaluate_query` with an outer scope (null at top level). In order: each
// joined expression once, split from its join conditions and evaluated from
// `start` with nothing of this evaluation (its nodes become the next
// position's candidates; values give none); the branches' capsae, merged;
// the stages before the splice mark; the correlation, when there is a joined
// expression; the remaining stages. `incoming` is only read: this evaluation
// works on a state of its own that starts with the incoming positions, and
// its stages and nested evaluations see that one. The result flag is read
// from the query alone.
EvalResult evaluate_query_in_scope(const Query& query, const Adapter& source, NodeId start,
                                   const JoinState& incoming, const OperandScope* outer);

}  // namespace nilvo
