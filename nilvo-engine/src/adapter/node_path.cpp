/*
 * Climbs from the node through `parent`, gathering labels deepest first, then writes them in
 * reverse behind one slash.
 */
#include "nilvo-engine/src/adapter/node_path.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace nilvo {

std::string node_path_text(const Adapter& source, NodeId node) {
  std::vector<std::string> names;
  std::unordered_set<NodeId> seen{node};
  NodeId current = node;
  for (;;) {
    std::optional<NodeId> up = source.parent(current);
    if (!up) break;
    // Read only once a parent is known, so the root's own name never enters the path.
    if (std::optional<std::string> label = source.name(current)) names.push_back(std::move(*label));
    if (!seen.insert(*up).second) break;
    current = *up;
  }
  std::string out = "/";
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) out += '/';
    out += *it;
  }
  return out;
}

}  // namespace nilvo
