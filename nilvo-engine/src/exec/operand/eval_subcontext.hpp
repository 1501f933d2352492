#pragma once

// A nested query folded into one value that keeps track of the nodes it came from.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

// A value with its provenance: the node sample and the parts list.
struct SampledValue {
  Value value;
  NodeSet nodes;
};

// Values: none gives Null with an empty node set; one gives that capsa's
// value with its node set as it is (its parts list the same handle); more give
// a List of the values, with the union of their samples and one part per item
// named by its 0-based position. Nodes: the Integer count of the capsae, with
// a sample of their nodes at the frame's current stage ordinal.
SampledValue fold_query_result(EvalResult result);

// Runs the nested query from `node` in the scope of `env` (sharing its join
// state, or a fresh one when it has none) and folds its result.
SampledValue eval_subcontext(const Adapter& source, NodeId node, const Query& query, EvalEnv env);

}  // namespace nilvo
