#pragma once

// The built-in attributes every node of every source answers, read in a query
// as ":::" and a name: its id, label, position, depth, paths, neighbour counts
// and origins, computed from the source's tree operations and origin records.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The answer for one of the 31 names (matched exactly), possibly Null; none for
// any other text. Origin records are read only for the origin names.
std::optional<Value> core_metadata(const Adapter& source, NodeId node, std::string_view name);

// The number of ancestors; the root's is 0. Parent walks here stop at a node
// already passed, so a cyclic parent relation still ends.
std::uint64_t node_depth(const Adapter& source, NodeId node);
// The 1-based first position in the parent's cached child list; none without a
// parent or when the list lacks the node.
std::optional<std::uint64_t> node_index(const Adapter& source, NodeId node);
// "/" and the positions of the node and its ancestors below the root, root side
// first ("/3/2"); a level whose node its parent's list lacks is left out.
std::string index_path(const Adapter& source, NodeId node);
// "/" and the unsigned ids of the node and its ancestors below the root ("/7/42").
std::string id_path(const Adapter& source, NodeId node);

}  // namespace nilvo
