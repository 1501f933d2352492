#pragma once

// The first context of an evaluation: one capsa per path its branches reach.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/correlate/join_state.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>

namespace nilvo {

// Branch by branch, start node by start node, path by path: a capsa at the
// path's node with its registers, marks and edges, the outer scope's captures
// (none at top level), and, for a projecting branch, the projected value
// sampled at the node with the running stage's ordinal. Duplicates are then
// merged (`merge_duplicate_capsae`). `outer` is null at top level.
Context evaluate_branches(std::span<const Branch> branches, const Adapter& source, NodeId start, JoinState& state,
                          const OperandScope* outer);

}  // namespace nilvo
