#pragma once

// The nodes labelled "token" below a start node of any source, in document
// order; the children of a token are not searched. The walk keeps its own
// stack and a visited set, so any depth is reached and a cycle ends.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <vector>

namespace nilvo {

// Appends to `out`. A start labelled "token" gives itself.
void collect_token_nodes(const Adapter& source, NodeId start, std::vector<NodeId>& out);

}  // namespace nilvo
