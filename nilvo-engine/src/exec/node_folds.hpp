#pragma once

// Folds over capsae and node lists that the commands share: the node parts of
// a spread topic's elements, a node's named properties as record fields, and
// the markup of a node list.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// `count` node sets, element i's at index i. A list topic's element i takes
// the part named i (its parts shared), else the sample alone with no parts;
// any other topic's single element shares `nodes` whole.
std::vector<NodeSet> spread_node_parts(const NodeSet& nodes, std::size_t count, bool topic_is_list);

// One field per name, in the order given (repeats kept): the property of the
// capsa's anchor under that name, Null when the source has none.
Fields node_property_record(const Adapter& source, const Capsa& capsa, std::span<const std::string> names);

// Appends the markup of the node's subtree, the node written as an element of
// the given name.
using MarkupWriter = std::function<void(const Adapter&, NodeId, std::string_view element_name, std::string& out)>;

// The nodes' markup one after another, each named by its label when that is a
// valid element name, else "item".
std::string concat_node_markup(const Adapter& source, std::span<const NodeId> nodes, const MarkupWriter& write);

}  // namespace nilvo
