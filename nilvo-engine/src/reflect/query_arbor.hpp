#pragma once

// The query reflected as a tree, in its least form: the node list (links and
// kind words) and an optional embedded data source, enough to name nodes by
// path. Properties and the reflection of a parsed query come with reflection.
//
// Node i of the list has id i and node 0 is the root; ids with the top bit set
// stand for nodes of the embedded data source, interned in first-seen order,
// so the data root hangs under the arbor root as "data". A node's path text is
// "/" and the names from the top down, nameless nodes left out; the root, and a
// node with no named ancestors, is "/". Walks upwards are bounded, so a list
// that breaks the parent order, or a data source whose parents cycle, cannot
// hang them. Same-named siblings, by which a path numbers a node ("step[2]")
// when there are two or more, compare optional names: both absent, or both
// present with the same bytes.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// How a node hangs in the list: the root has no parent; a child names its
// parent's index; a detached node ends a walk upwards where it stands.
enum class ArborLinkKind : std::uint8_t { root = 0, child = 1, detached = 2 };

struct ArborLink {
  ArborLinkKind kind = ArborLinkKind::root;
  NodeId parent = 0;  // read only for `child`
};

struct ArborNode {
  ArborLink link;
  std::optional<std::string> kind;  // the node's name; absent for the root
  std::vector<NodeId> children;
};

// Ids with the top bit set stand for nodes of the embedded data source, by
// their position in `data_ids`.
inline constexpr NodeId arbor_data_bit = NodeId{1} << 63;

struct QueryArbor {
  std::vector<ArborNode> nodes;  // node i has id i; node 0 is the root
  std::string source;            // the query text; empty for scratch arbors
  std::shared_ptr<const Adapter> data;
  // The data source's ids, interned in first-seen order; filled by lookups.
  mutable std::vector<NodeId> data_ids;
};

// An arbor holding only the root.
QueryArbor new_query_arbor(std::string source = {});

// Appends a child of `parent` (which must exist) and returns its id.
NodeId add_arbor_node(QueryArbor& arbor, std::optional<std::string> kind, NodeId parent);

// The arbor id of a node of the data source: its position with the top bit set.
NodeId intern_data_node(const QueryArbor& arbor, NodeId data_node);

// The parent of a node of the list when its link names one; for a data node,
// the source's parent interned (the data root's parent is the arbor root).
std::optional<NodeId> arbor_parent(const QueryArbor& arbor, NodeId node);

// The stored kind of a list node; "data" for the data root; the source's name
// for its other nodes.
std::optional<std::string> arbor_name(const QueryArbor& arbor, NodeId node);

// Path texts: "/" and the names from the top down, nameless nodes left out;
// the root, and a node with no named ancestors, "/".

// Over the node list alone: a walk ends at the root, at a detached node (whose
// name still counts) or at a link outside the list; an id outside the list
// gives "/".
std::string query_arena_node_path(const QueryArbor& arbor, NodeId node);

// Through `arbor_parent` and `arbor_name`, so nodes of the embedded data
// source are named too, under "data".
std::string query_node_path(const QueryArbor& arbor, NodeId node);

// Same-named siblings: the siblings that bear a node's name, by which the
// node's path numbers it ("step[2]") when there are two or more.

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
