#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include <utility>

namespace nilvo {
namespace {

std::optional<NodeId> data_node_of(const QueryArbor& arbor, NodeId node) {
  if ((node & arbor_data_bit) == 0 || !arbor.data) return std::nullopt;
  const NodeId position = node & ~arbor_data_bit;
  if (position >= arbor.data_ids.size()) return std::nullopt;
  return arbor.data_ids[position];
}

}  // namespace

QueryArbor new_query_arbor(std::string source) {
  QueryArbor arbor;
  arbor.nodes.emplace_back();
  arbor.source = std::move(source);
  return arbor;
}

NodeId add_arbor_node(QueryArbor& arbor, std::optional<std::string> kind, NodeId parent) {
  const NodeId id = arbor.nodes.size();
  ArborNode node;
  node.kind = std::move(kind);
  // A parent that does not exist is a caller's slip; the node then hangs nowhere.
  const bool known = parent < arbor.nodes.size();
  node.link = known ? ArborLink{ArborLinkKind::child, parent} : ArborLink{ArborLinkKind::detached, 0};
  arbor.nodes.push_back(std::move(node));
  if (known) arbor.nodes[parent].children.push_back(id);
  return id;
}

NodeId intern_data_node(const QueryArbor& arbor, NodeId data_node) {
  for (std::size_t i = 0; i < arbor.data_ids.size(); ++i) {
    if (arbor.data_ids[i] == data_node) return static_cast<NodeId>(i) | arbor_data_bit;
  }
  arbor.data_ids.push_back(data_node);
  return static_cast<NodeId>(arbor.data_ids.size() - 1) | arbor_data_bit;
}

std::optional<NodeId> arbor_parent(const QueryArbor& arbor, NodeId node) {
  if ((node & arbor_data_bit) != 0) {
    const std::optional<NodeId> inner = data_node_of(arbor, node);
    if (!inner) return std::nullopt;
    if (*inner == arbor.data->root()) return NodeId{0};
    const std::optional<NodeId> up = arbor.data->parent(*inner);
    if (!up) return std::nullopt;
    return intern_data_node(arbor, *up);
  }
  if (node >= arbor.nodes.size()) return std::nullopt;
  const ArborLink& link = arbor.nodes[node].link;
  if (link.kind != ArborLinkKind::child) return std::nullopt;
  return link.parent;
}

std::optional<std::string> arbor_name(const QueryArbor& arbor, NodeId node) {
  if ((node & arbor_data_bit) != 0) {
    const std::optional<NodeId> inner = data_node_of(arbor, node);
    if (!inner) return std::nullopt;
    if (*inner == arbor.data->root()) return std::string("data");
    return arbor.data->name(*inner);
  }
  if (node >= arbor.nodes.size()) return std::nullopt;
  return arbor.nodes[node].kind;
}

}  // namespace nilvo
