#pragma once

// The small constructors and lookups of node sets that every stage body uses,
// and the node lookups beside them. Sampling itself is `NodeSample::note` and
// `NodeSample::merge` of the run frame.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/commands/capsa.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

// One reference (node, command), further 0, no parts.
NodeSet node_set_of_node(NodeId node, std::uint32_t command);
NodeSample node_sample_of_node(NodeId node, std::uint32_t command);
// The sample kept as it is, with no parts.
NodeSet node_set_of_sample(NodeSample sample);
// The references and count of `set`; its parts are not carried.
NodeSet copy_node_list(const NodeSet& set);
// The parts' samples merged in order (their own parts are not visited); the
// result carries the parts, shared from then on.
NodeSet node_set_from_parts(std::vector<NodePart> parts);
// Parts named "0", "1", ... after the position of each set.
NodeSet node_set_of_positions(std::vector<NodeSet> sets);

// The first part with that name (byte for byte): its references, its parts
// shared. Without one, the set's own references with no parts.
NodeSet part_named(const NodeSet& set, std::string_view name);
NodeSet part_at_position(const NodeSet& set, std::uint64_t position);

// Mode 0 keeps every node; mode 1 those of the least rank; any other mode
// those of the greatest. Order is kept.
std::vector<NodeId> resolution_candidates(const std::vector<std::pair<NodeId, std::uint64_t>>& candidates,
                                          std::uint8_t mode);

// How many other children the node's parent has; none without a parent.
std::optional<std::uint64_t> sibling_count(const Adapter& source, NodeId node);

// The pattern compiled as a glob; a pattern that does not compile matches nothing.
bool glob_matches(std::string_view name, std::string_view pattern);

}  // namespace nilvo
