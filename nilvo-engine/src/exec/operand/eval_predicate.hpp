#pragma once

// Whether one condition holds at a node.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

namespace nilvo {

// "or" and "and" decide from their left side when they can and only then
// evaluate the right; "not" inverts. A truth test holds when some value of its
// operand is truthy. A comparison holds when some left value and some right
// value satisfy the operator, tried left by left, each against every right
// value, up to the first pair that does (an operand without values makes it
// false). A name pattern on the right is matched against the left values'
// display texts, never evaluated: "!=" holds when some left value does not
// match, any other operator when some value does. Chains of connectives of any
// length are evaluated without recursion. The nodes the condition reads are
// gathered in a scratch collector of its own and dropped.
bool eval_predicate(const Adapter& source, NodeId node, const Predicate& predicate, EvalEnv env);

}  // namespace nilvo
