/*
 * Walks a source depth first from one start node and appends the token nodes it meets to the
 * caller's list.
 */
#include "nilvo-engine/src/exec/run/token_nodes.hpp"

#include "nilvo-engine/src/exec/run/keyed_hash.hpp"

#include <optional>
#include <string>
#include <unordered_set>

namespace nilvo {

void collect_token_nodes(const Adapter& source, NodeId start, std::vector<NodeId>& out) {
  std::unordered_set<NodeId, KeyedWordHash> visited;
  std::vector<NodeId> stack{start};
  while (!stack.empty()) {
    const NodeId node = stack.back();
    stack.pop_back();
    // A node reached by two paths counts once per call; the set is local, so a later call can
    // append it again.
    if (!visited.insert(node).second) continue;
    std::optional<std::string> label = source.name(node);
    if (label && *label == "token") {
      out.push_back(node);
      continue;
    }
    std::vector<NodeId> children = source.children(node);
    // Reversed, so the first child is taken first: document order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace nilvo
