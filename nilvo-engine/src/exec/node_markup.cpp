/*
 * Writes one node as xml through the caller's writer or, when the node has no name, hands its
 * children to `concat_node_markup`.
 */
#include "nilvo-engine/src/exec/node_markup.hpp"

#include "nilvo-engine/src/exec/text/text.hpp"

#include <optional>
#include <vector>

namespace nilvo {

std::string render_node_xml(const Adapter& source, NodeId node, const MarkupWriter& write) {
  const std::optional<std::string> label = source.name(node);
  if (!label) {
    const std::vector<NodeId> children = source.children(node);
    return concat_node_markup(source, children, write);
  }
  std::string out;
  write(source, node, xml_element_name(*label), out);
  return out;
}

}  // namespace nilvo
