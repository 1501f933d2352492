#include "nilvo-cypher/src/tree/graph_adapter.hpp"

namespace nilvo {

GraphAdapter::GraphAdapter(std::vector<std::string> labels, std::vector<std::string> keys)
    : tree_(std::move(labels), std::move(keys)) {}

std::vector<NodeId> GraphAdapter::children(NodeId node) const {
  if (auto known = tree_.children(node)) return std::move(*known);
  return list_label(node);
}

std::optional<std::string> GraphAdapter::name(NodeId node) const { return tree_.name(node); }

std::optional<NodeId> GraphAdapter::parent(NodeId node) const { return tree_.parent(node); }

std::vector<std::string> GraphAdapter::traits(NodeId node) const { return tree_.traits(node); }

std::optional<Value> GraphAdapter::property(NodeId node, std::string_view name) const {
  return tree_.property(node, name);
}

bool GraphAdapter::walks_for_references() const { return false; }

bool GraphAdapter::needs_reference_label(NodeId, std::string_view) const { return true; }

std::optional<std::string> GraphAdapter::reference_label(NodeId node) const { return tree_.reference_label(node); }

bool GraphAdapter::defines_references() const { return true; }

std::vector<Link> GraphAdapter::links(NodeId node) const { return read_relationships(node, LinkDirection::outgoing); }

std::vector<Link> GraphAdapter::backlinks(NodeId node) const {
  return read_relationships(node, LinkDirection::incoming);
}

std::optional<Value> GraphAdapter::link_property(NodeId from, std::string_view label, NodeId to,
                                                 std::string_view property) const {
  bool found = false;
  std::optional<Value> value = tree_.kept_property(from, label, to, property, found);
  if (found) return value;
  (void)read_relationships(from, LinkDirection::outgoing);
  return tree_.kept_property(from, label, to, property, found);
}

std::span<const std::string_view> GraphAdapter::names_by_kind(NodeId node, std::span<const std::string_view> root,
                                                             std::span<const std::string_view> label,
                                                             std::span<const std::string_view> graph) const {
  const GraphNode* at = tree_.find(node);
  if (at == nullptr) return {};
  switch (at->kind) {
    case GraphNode::Kind::Root: return root;
    case GraphNode::Kind::Label: return label;
    case GraphNode::Kind::Graph: return graph;
  }
  return {};
}

}  // namespace nilvo
