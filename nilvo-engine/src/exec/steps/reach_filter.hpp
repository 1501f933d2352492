#pragma once

// The reach written after a hop's operator: "?" keeps the candidates at the
// smallest depth among them, "!" those at the greatest, nothing written keeps
// all. It runs after the predicates, so it picks among their survivors.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// Appends the nodes of the kept pairs to `out`, in order, without their depths.
void filter_by_reach(std::span<const DepthPair> pairs, Reach reach, std::vector<NodeId>& out);

}  // namespace nilvo
