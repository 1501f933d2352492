#pragma once

// The counting shortcut the driver offers every query before evaluating it.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/exec/correlate/evaluate.hpp"
#include "nilvo/src/exec/correlate/join_state.hpp"
#include "nilvo/src/exec/operand/eval_env.hpp"
#include "nilvo/src/parser/ast.hpp"

#include <optional>

namespace nilvo {

// The result of a query answered by counting alone, or none when the query
// takes the general path. It declines every query for now: the general path
// gives the same answer.
std::optional<EvalResult> count_fast_path(const Query& query, const Adapter& source, NodeId start,
                                          const JoinState& state, const OperandScope* outer);

}  // namespace nilvo
