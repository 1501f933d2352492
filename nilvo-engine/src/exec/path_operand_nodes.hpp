#pragma once

// The nodes a path operand stands for: its steps walked from each node its
// anchor gives, reduced to node ids.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// Appends the nodes reached from each start node, once per start node in the
// order first reached; a node reached from two start nodes is appended twice.
//
// Start nodes: a relative anchor starts once from the anchor of each of the
// scope's stage capsae when it has any; every other anchor (and a relative one
// without stage capsae) goes through `resolve_anchor` with `env` and the
// scope's marks. The walk runs with the scope's bound nodes when `env` has
// none, and without the stage capsae: an operand met on the way stands at one
// node, not at every capsa of the stage. Its operands see that scope when it
// stands for a capsa's node, else the scope it was made from.
void path_operand_nodes(const Adapter& source, const Anchor& anchor, NodeId start, EvalEnv env,
                        std::span<const Step> steps, std::vector<NodeId>& out);

}  // namespace nilvo
