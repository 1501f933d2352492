#pragma once

// The recursive evaluation of a parsed query from a start node.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/correlate/join_state.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <functional>
#include <vector>

namespace nilvo {

struct EvalResult {
  std::vector<Capsa> capsae;
  bool value_result_flag = false;  // read the result as values
};

// A top-level evaluation: `evaluate_query_in_scope` without an outer scope.
// `state` is only read; the last argument is not read.
EvalResult evaluate_query(const Query& query, const Adapter& source, NodeId start, JoinState& state,
                          const std::vector<Capsa>* outer);

using Evaluation =
    std::function<EvalResult(const Query&, const Adapter&, NodeId, JoinState&, const std::vector<Capsa>*)>;

}  // namespace nilvo
