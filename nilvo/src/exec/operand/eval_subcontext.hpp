#pragma once

// A sub-query run from one node: its value and the nodes it reached.

#include "nilvo/src/adapter/adapter.hpp"
#include "nilvo/src/exec/operand/eval_env.hpp"
#include "nilvo/src/exec/steps/step_services.hpp"
#include "nilvo/src/parser/ast.hpp"

namespace nilvo {

// Not yet able to run: records "not yet supported: subcontext evaluation" as
// the run's source error and answers Null with no nodes.
SubcontextResult eval_subcontext(const Adapter& source, NodeId node, const Query& query, EvalEnv env);

}  // namespace nilvo
