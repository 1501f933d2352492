#pragma once

// The relationship lists a graph source has read, per node and direction:
// an absent entry is "not read yet", an empty list "read, none". Entries are
// only added or replaced, never dropped, while the source lives. One thread
// uses a cache (the source's); get hands back a copy, so no reference into
// the cache outlives a call.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

namespace nilvo {

// (relationship type, the node at the other end), in the statement's order.
using EdgeList = std::vector<Link>;

class EdgeCache {
 public:
  std::optional<EdgeList> get(NodeId node, LinkDirection direction) const;
  void put(NodeId node, LinkDirection direction, EdgeList edges);

 private:
  struct Key {
    NodeId node = 0;
    LinkDirection direction = LinkDirection::outgoing;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return std::hash<NodeId>{}(key.node * 2 + static_cast<NodeId>(key.direction));
    }
  };
  std::unordered_map<Key, EdgeList, KeyHash> entries_;
};

std::optional<EdgeList> edge_cache_get(const EdgeCache& cache, NodeId node, LinkDirection direction);
// Stores the list, replacing one stored before under the key.
void edge_cache_put(EdgeCache& cache, NodeId node, LinkDirection direction, EdgeList edges);

}  // namespace nilvo
