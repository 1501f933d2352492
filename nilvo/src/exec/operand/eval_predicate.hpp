#pragma once

// Whether one condition holds at a node.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/exec/operand/eval_env.hpp"
#include "nilvo/src/parser/ast.hpp"

namespace nilvo {

// "or" and "and" decide from their left side when they can and only then
// evaluate the right; "not" inverts. A truth test holds when some value of its
// operand is truthy; "=" and "!=" hold when some left value and some right
// value compare so (an operand without values makes the comparison false).
// The other comparison operators, and a comparison with a name pattern, record
// "not yet supported: …" as the run's source error and are false. Chains of
// connectives of any length are evaluated without recursion. The nodes the
// condition reads are gathered in a scratch collector of its own and dropped.
bool eval_predicate(const Adapter& source, NodeId node, const Predicate& predicate, EvalEnv env);

}  // namespace nilvo
