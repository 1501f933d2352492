#include "nilvo-cypher/src/edge_cache/edge_cache.hpp"

namespace nilvo {

std::optional<EdgeList> EdgeCache::get(NodeId node, LinkDirection direction) const {
  const auto found = entries_.find(Key{node, direction});
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void EdgeCache::put(NodeId node, LinkDirection direction, EdgeList edges) {
  entries_.insert_or_assign(Key{node, direction}, std::move(edges));
}

std::optional<EdgeList> edge_cache_get(const EdgeCache& cache, NodeId node, LinkDirection direction) {
  return cache.get(node, direction);
}

void edge_cache_put(EdgeCache& cache, NodeId node, LinkDirection direction, EdgeList edges) {
  cache.put(node, direction, std::move(edges));
}

}  // namespace nilvo
