#pragma once

// The slash path of a node, written from names alone: the labels of the node and
// its ancestors below the root, root side first. Unnamed nodes add nothing, a
// slash inside a label is not escaped, and the root gives "/".

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <string>

namespace nilvo {

// Stops at a node already passed, so a source whose parent relation has a cycle
// still gives an answer (the names up to the repeat).
std::string node_path_text(const Adapter& source, NodeId node);

}  // namespace nilvo
