#pragma once

// One hop of a path from one node: the candidates of the hop's axis, filtered
// by its own tests and parts, appended to `out` in order.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// "/", "//" and "*//" are walked; every other axis records "not yet supported:
// the '<operator>' hop" as the run's source error and appends nothing.
void evaluate_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                  std::span<const Register> registers, std::vector<NodeId>& out);

}  // namespace nilvo
