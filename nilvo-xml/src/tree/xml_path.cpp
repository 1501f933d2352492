#include "nilvo-xml/src/tree/xml_tree.hpp"

#include <algorithm>

namespace nilvo {

std::string xml_node_path(const XmlTree& tree, NodeId node) {
  std::vector<std::string> segments;
  NodeId at = node;
  // Parents have lower ids than their children, so the walk ends; the bound
  // keeps it finite for a tree built otherwise.
  for (std::size_t steps = 0; at < tree.nodes.size() && steps <= tree.nodes.size(); ++steps) {
    const XmlNode& n = tree.nodes[static_cast<std::size_t>(at)];
    if (!n.name || !n.parent) break;
    const std::string& name = tree.names.names[*n.name];
    segments.push_back(n.place ? name + "[" + std::to_string(n.place) + "]" : name);
    at = *n.parent;
  }
  std::reverse(segments.begin(), segments.end());
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) joined.push_back('/');
    joined += segments[i];
  }
  return "/" + joined;
}

}  // namespace nilvo
