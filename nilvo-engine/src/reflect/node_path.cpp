#include "nilvo-engine/src/reflect/node_path.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace nilvo {
namespace {

std::string path_text(std::vector<std::string>& names) {
  std::reverse(names.begin(), names.end());
  std::string out = "/";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += names[i];
  }
  return out;
}

}  // namespace

std::string query_arena_node_path(const QueryArbor& arbor, NodeId node) {
  std::vector<std::string> names;
  // Parents have smaller ids in a well-built list; the bound guards a list that
  // breaks that rule from walking round a cycle.
  std::size_t steps = 0;
  while (node < arbor.nodes.size() && steps++ <= arbor.nodes.size()) {
    const ArborNode& current = arbor.nodes[node];
    if (current.link.kind == ArborLinkKind::root) break;
    if (current.kind) names.push_back(*current.kind);
    if (current.link.kind != ArborLinkKind::child) break;
    node = current.link.parent;
  }
  return path_text(names);
}

std::string query_node_path(const QueryArbor& arbor, NodeId node) {
  std::vector<std::string> names;
  // A data source whose parents cycle must not hang the walk.
  std::unordered_set<NodeId> seen;
  while (seen.insert(node).second) {
    const std::optional<NodeId> up = arbor_parent(arbor, node);
    if (!up) break;
    if (std::optional<std::string> name = arbor_name(arbor, node)) names.push_back(std::move(*name));
    node = *up;
  }
  return path_text(names);
}

}  // namespace nilvo
