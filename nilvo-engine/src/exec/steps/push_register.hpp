#pragma once

// What a push in a path files: one register holding the value of its body,
// evaluated at the node the path stands on.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// The body sees `edge` (null: none) as the edge in scope and nothing else of the
// path. An expression is folded into one value and the nodes it read become the
// sample; a sub-query answers its value and reached nodes itself. Failures are
// the evaluators' own and leave what they answered (Null at worst).
Register push_register(const Adapter& source, const ExprPushStep& push, NodeId node, const PathEdge* edge, EvalEnv env);

}  // namespace nilvo
