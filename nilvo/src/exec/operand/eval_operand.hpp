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

#include <vector>

namespace nilvo {

// Not yet able to evaluate: it records "not yet supported: operand evaluation"
// as the run's source error and yields no value.
std::vector<Value> eval_operand(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env);

// One value for the operand, through `services.operand`: Null when it yields
// none, the value itself when it yields one, a List of them in order when it
// yields several.
Value eval_operand_to_value(const Adapter& source, NodeId current, const Expr& operand, EvalEnv env,
                            const StepServices& services = default_step_services());

}  // namespace nilvo
