#pragma once

// The one-node axes: "\" (the parent), ">" (the next sibling), "<" (the
// previous sibling). Each reaches at most one node, which the step's node test
// then admits or refuses; the step's parts are the caller's.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <optional>
#include <vector>

namespace nilvo {

// The node the axis reaches from `node`: the parent, or the neighbour of the
// node's first occurrence in its parent's child list (the run's cached list).
// None from the root, past either end of the list, for a node its parent does
// not list, and for every other axis.
std::optional<NodeId> near_step_target(const Adapter& source, NodeId node, AxisKind kind);

// That node when it passes the step's node test, else nothing.
std::vector<NodeId> near_step_candidates(const Adapter& source, NodeId node, const PlainStep& step);

}  // namespace nilvo
