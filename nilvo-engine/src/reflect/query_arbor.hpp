#pragma once

// The query reflected as a tree, in its least form: the node list (links and
// kind words) and an optional embedded data source, enough to name nodes by
// path. Properties and the reflection of a parsed query come with reflection.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

}  // namespace nilvo
