#pragma once

// Whether one condition holds at a node.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/exec/operand/eval_env.hpp"
#include "nilvo/src/parser/ast.hpp"

namespace nilvo {

// Not yet able to evaluate: records "not yet supported: predicate evaluation"
// as the run's source error and answers false.
bool eval_predicate(const Adapter& source, NodeId node, const Predicate& predicate, EvalEnv env);

}  // namespace nilvo
