#pragma once

// The operand evaluator as its callers see it: an expression evaluated at a node
// in a capsa's context gives a list of values. Failures are recorded in the run
// frame (the first recorded error wins) and the evaluation returns what it has.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/exec/commands/capsa.hpp"
#include "nilvo/src/exec/correlate/join_state.hpp"
#include "nilvo/src/parser/ast.hpp"
#include "nilvo/src/value/value.hpp"

#include <functional>
#include <span>
#include <vector>

namespace nilvo {

// `bound` holds the nodes of an enclosing join ("$$N"); empty outside one.
// Not yet able to evaluate: it records "not yet supported: operand evaluation"
// as the run's source error and yields no value.
std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, JoinState& state,
                                std::span<const NodeId> bound, const Capsa& capsa);

using OperandEvaluation = std::function<std::vector<Value>(const Adapter&, NodeId, const Expr&, JoinState&,
                                                           std::span<const NodeId>, const Capsa&)>;

// One value for the operand: Null when it yields none, the value itself when it
// yields one, a List of them in order when it yields several.
Value eval_operand_to_node_list(const Adapter& source, NodeId current, const Expr& operand, JoinState& state,
                                std::span<const NodeId> bound, const Capsa& capsa,
                                const OperandEvaluation& evaluation = eval_operand);

}  // namespace nilvo
