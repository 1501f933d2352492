#pragma once

// The path text of a query arbor node: "/" and the names from the top down,
// nameless nodes left out; the root, and a node with no named ancestors, "/".

#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include <string>

namespace nilvo {

// Over the node list alone: a walk ends at the root, at a detached node (whose
// name still counts) or at a link outside the list; an id outside the list
// gives "/".
std::string query_arena_node_path(const QueryArbor& arbor, NodeId node);

// Through `arbor_parent` and `arbor_name`, so nodes of the embedded data
// source are named too, under "data".
std::string query_node_path(const QueryArbor& arbor, NodeId node);

}  // namespace nilvo
