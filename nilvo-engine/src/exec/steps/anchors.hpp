#pragma once

// Where a path starts: the start nodes of a path anchor for one capsa.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// The current node, the source's root, or nodes of the marks in scope (by name
// the innermost of that name, by 1-based position from the outermost, the
// last, all, all of a name), or the nodes an expression names. Only the
// expression kind evaluates anything (`eval_operand` in `env`): inside a
// scratch collector whose gathering is dropped, giving ids without repeats that
// `is_attached` accepts. Nothing found is an empty list, never an error.
std::vector<NodeId> resolve_anchor(const Adapter& source, const Anchor& anchor, NodeId current, EvalEnv env,
                                   std::span<const Mark> marks);

}  // namespace nilvo
