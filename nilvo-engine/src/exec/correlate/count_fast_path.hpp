#pragma once

// The counting shortcut the driver offers every query before evaluating it,
// unless the run turns the fast paths off.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/correlate/evaluate.hpp"
#include "nilvo-engine/src/exec/correlate/join_state.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>

namespace nilvo {

// The result of a query answered by counting alone, or none when the query
// takes the general path. It declines every query for now: the general path
// gives the same answer.
std::optional<EvalResult> count_fast_path(const Query& query, const Adapter& source, NodeId start,
                                          const JoinState& state, const OperandScope* outer);

}  // namespace nilvo
