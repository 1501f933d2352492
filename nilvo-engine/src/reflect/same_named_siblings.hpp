#pragma once

// The siblings in the query arbor that bear a node's name, by which the node's
// path numbers it ("step[2]") when there are two or more.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nilvo {

// The optional name of an arbor node, as the arbor keeps it.
using ArborNameOf = std::function<std::optional<std::string_view>(NodeId node)>;

// The next sibling, from `siblings[cursor]` on, whose name equals the
// reference node's: both absent, or both present with the same bytes. On a
// hit `cursor` moves past it, so calling again resumes the walk; none when the
// siblings are used up (the cursor then stands at their end).
std::optional<NodeId> next_same_named_sibling(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                              NodeId reference, std::size_t& cursor);

// Every such sibling in sibling order (the node itself among them when it is
// among the siblings).
std::vector<NodeId> same_named_siblings(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                        NodeId reference);

}  // namespace nilvo
