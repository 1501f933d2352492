#pragma once

// The operand evaluator as its callers see it: an expression evaluated at a node
// in an evaluation environment gives a list of values. Failures are recorded in
// the run frame (the first recorded error wins) and the evaluation returns what
// it has.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/exec/operand/eval_env.hpp"
#include "nilvo/src/exec/steps/step_services.hpp"
#include "nilvo/src/parser/ast.hpp"
#include "nilvo/src/value/value.hpp"

#include <cstddef>
#include <vector>

namespace nilvo {

// Evaluates literals (the value), paths (per node reached: its projected value,
// or true without a projection), bound-node readers ("$$N": entry N-1 of the
// bound nodes, "$$0" the first; an empty entry gives one Null, a position past
// the end no value) and parenthesized conditions (one Boolean). Every node a
// path or reader reaches is noted in the innermost scratch collector. Any
// other kind records "not yet supported: the '<kind>' operand" and yields no value.
std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// Operands inside operands (a path's conditions, an anchor's expression) nest
// at most this deep; past it the operand records a source error and yields no value.
inline constexpr std::size_t operand_depth_limit = 256;

// One value for the operand, through `services.operand`: Null when it yields
// none, the value itself when it yields one, a List of them in order when it
// yields several.
Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env,
                            const StepServices& services = default_step_services());

}  // namespace nilvo
