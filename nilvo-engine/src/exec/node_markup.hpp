#pragma once

// The markup of one node for the xml renderer.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/node_folds.hpp"

#include <string>

namespace nilvo {

// A named node: its subtree written by `write` under its label when that is a
// valid element name, else under "item". A nameless node (a root): its
// children's markup one after another, with no wrapping element; "" without
// children.
std::string render_node_xml(const Adapter& source, NodeId node, const MarkupWriter& write);

}  // namespace nilvo
