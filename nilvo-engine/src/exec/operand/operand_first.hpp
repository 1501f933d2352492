#pragma once

// One value of an operand where exactly one is wanted.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-base/src/value/value.hpp"

namespace nilvo {

// The operand's first value, Null when it yields none; the others are dropped.
Value eval_operand_first(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

}  // namespace nilvo
