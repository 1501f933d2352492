#pragma once

// The tree the Cypher graph sources share: the root (node 0), one label node
// per label of the database (nodes 1 to L, in the label list's order),
// and graph nodes interned once per server identity, named by the first key
// property they have (else a name the source gives) and placed under the
// label node of their first label. Records only grow; a label node's children
// are kept once listed. The relationship-property table keeps the first
// properties read for each (start, type, end). Ids are arena indices: one
// never issued answers empty. The arena is only appended to while a source
// reads rows, so no reference into it is held across a statement.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

using GraphProperties = std::vector<std::pair<std::string, Value>>;

struct GraphNode {
  enum class Kind : std::uint8_t { Root, Label, Graph };

  std::optional<NodeId> parent;
  std::optional<std::string> name;
  Kind kind = Kind::Root;
  std::string id;                   // Graph: the server's identity
  std::vector<std::string> labels;  // Graph: in the server's order
  GraphProperties properties;       // Graph: in the server's order
  std::optional<std::vector<NodeId>> children;  // Label: none until listed
};

// The members of a JSON object as properties (none for anything else).
GraphProperties graph_properties(const Document* object);

class GraphTree {
 public:
  GraphTree(std::vector<std::string> labels, std::vector<std::string> keys);

  const GraphNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  const GraphNode* graph_node(NodeId node) const noexcept;
  const std::vector<std::string>& labels() const noexcept { return labels_; }
  const std::vector<std::string>& keys() const noexcept { return keys_; }
  std::size_t size() const noexcept { return nodes_.size(); }

  // The node of this identity, or a new one from the server's labels (the
  // text elements of an array) and properties (an object's members); without
  // a key property the node is named `fallback`.
  NodeId intern(std::string_view id, const Document* labels, const Document* properties, std::string_view fallback);
  // The same with the labels and properties already read.
  NodeId intern(std::string_view id, std::vector<std::string> labels, GraphProperties properties,
                std::string_view fallback);
  std::optional<NodeId> known(std::string_view id) const;
  void keep_children(NodeId label_node, std::vector<NodeId> children);

  // The shared answers: the root's label nodes, a label node's kept children.
  std::optional<std::vector<NodeId>> children(NodeId node) const;
  std::optional<std::string> name(NodeId node) const;
  std::optional<NodeId> parent(NodeId node) const;
  std::vector<std::string> traits(NodeId node) const;
  std::optional<Value> property(NodeId node, std::string_view name) const;
  std::optional<std::string> reference_label(NodeId node) const;
  std::string node_path(NodeId node) const;

  // The relationship-property table.
  void keep_properties(NodeId from, std::string_view type, NodeId to, const Document* properties);
  void keep_properties(NodeId from, std::string_view type, NodeId to, GraphProperties properties);
  // The kept property; `found` tells whether the triple was read at all.
  std::optional<Value> kept_property(NodeId from, std::string_view type, NodeId to, std::string_view property,
                                     bool& found) const;

 private:
  std::vector<std::string> labels_;
  std::vector<std::string> keys_;
  std::vector<GraphNode> nodes_;
  std::unordered_map<std::string, NodeId> ids_;
  // A label's node, the first of equal labels; the label list need not be sorted.
  std::unordered_map<std::string, NodeId> label_nodes_;
  std::map<std::tuple<NodeId, std::string, NodeId>, GraphProperties, std::less<>> edge_properties_;
};

// A list of texts as a List value.
Value text_list(std::span<const std::string> texts);

}  // namespace nilvo
