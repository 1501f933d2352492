#pragma once

// The three downward hops: "/" (the children, through the node's child host),
// "//" (every descendant in document order, with its depth, for the reach) and
// "*//" (the node itself, its descendants, then the source's non-tree nodes).
// Each produces its candidates, filters them by name test, trait groups and
// leaf flag, applies the predicates and positions in written order, and
// appends the survivors to `out`. "/" and a literal "//" ask the source's own
// step answer first, handing it the first predicate when a source can apply
// it, unless the run turns the fast paths off.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

void child_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
               std::span<const Register> registers, std::vector<NodeId>& out);

void descendant_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                    std::span<const Register> registers, std::vector<NodeId>& out);

void whole_arbor_hop(const Adapter& source, NodeId node, const PlainStep& hop, EvalEnv env, std::span<const Mark> marks,
                     std::span<const Register> registers, std::vector<NodeId>& out);

}  // namespace nilvo
