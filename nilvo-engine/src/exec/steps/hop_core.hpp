#pragma once

// The hop evaluator with its evaluation entries given: `evaluate_hop` is this
// over the engine's own entries; tests hand in stand-in predicates.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"
#include "nilvo-engine/src/exec/operand/eval_env.hpp"
#include "nilvo-engine/src/exec/steps/step_services.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// "/", "//" and "*//" are answered; every other axis records "not yet
// supported: the '<operator>' hop" as a source error and appends nothing.
void evaluate_hop_core(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env,
                       std::span<const Mark> marks, std::span<const Register> registers, std::vector<NodeId>& out,
                       const StepServices& services);

}  // namespace nilvo
