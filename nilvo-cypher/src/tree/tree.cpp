/*
 * Keeps a graph in one vector of records, where a node's id is its index. The constructor lays
 * down the root and the label nodes, after which `intern` appends graph nodes and `ids_` maps each
 * server identity to its index, so a repeated row gives back the node already made. The reading
 * methods give an empty answer for an id past the end. Relationship properties sit apart in a map
 * keyed by start, type and end, which `keep_properties` fills and `kept_property` reads.
 */
#include "nilvo-cypher/src/tree/tree.hpp"

#include <algorithm>

namespace nilvo {

using Kind = GraphNode::Kind;

GraphProperties graph_properties(const Document* object) {
  GraphProperties out;
  if (object == nullptr || !object->is(DocumentKind::Object)) return out;
  out.reserve(object->as_object().size());
  for (const DocumentMember& member : object->as_object())
    out.emplace_back(member.name.str(), value_from_json(member.value));
  return out;
}

Value text_list(std::span<const std::string> texts) {
  List items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.push_back(Value::text(text));
  return list_value(std::move(items));
}

GraphTree::GraphTree(std::vector<std::string> labels, std::vector<std::string> keys)
    : labels_(std::move(labels)), keys_(std::move(keys)) {
  nodes_.reserve(labels_.size() + 1);
  nodes_.push_back(GraphNode{});
  // The root takes index 0, so label i becomes node i + 1: with labels {"A", "B"}, "B" is node 2.
  // `emplace` leaves an existing entry alone, which makes the first of two equal labels the one
  // graph nodes are placed under, though both get a node.
  for (std::size_t i = 0; i < labels_.size(); ++i) label_nodes_.emplace(labels_[i], i + 1);
  for (const std::string& label : labels_) {
    GraphNode node;
    node.parent = 0;
    node.name = label;
    node.kind = Kind::Label;
    nodes_.push_back(std::move(node));
  }
}

const GraphNode* GraphTree::graph_node(NodeId node) const noexcept {
  const GraphNode* at = find(node);
  return at != nullptr && at->kind == Kind::Graph ? at : nullptr;
}

std::optional<NodeId> GraphTree::known(std::string_view id) const {
  const auto found = ids_.find(std::string(id));
  return found != ids_.end() ? std::optional(found->second) : std::nullopt;
}

NodeId GraphTree::intern(std::string_view id, const Document* labels, const Document* properties,
                         std::string_view fallback) {
  // Tested before the JSON is converted, so a row for a known node costs only a lookup. Labels and
  // properties that differ from the first reading are ignored.
  if (auto existing = known(id)) return *existing;
  std::vector<std::string> texts;
  if (labels != nullptr && labels->is(DocumentKind::Array)) {
    for (const Document& label : labels->as_array())
      if (label.is(DocumentKind::String)) texts.emplace_back(label.as_string());
  }
  return intern(id, std::move(texts), graph_properties(properties), fallback);
}

NodeId GraphTree::intern(std::string_view id, std::vector<std::string> labels, GraphProperties properties,
                         std::string_view fallback) {
  if (auto existing = known(id)) return *existing;
  GraphNode node;
  node.kind = Kind::Graph;
  node.id = std::string(id);
  node.labels = std::move(labels);
  node.properties = std::move(properties);
  // The order of the keys decides, not that of the properties: with keys {"name", "title"}, a node
  // holding title and then name is named by its name. Presence alone ends the search, whatever the
  // value is.
  for (const std::string& key : keys_) {
    const auto found = std::find_if(node.properties.begin(), node.properties.end(),
                                    [&](const auto& each) { return each.first == key; });
    if (found == node.properties.end()) continue;
    std::string shown;
    display_value(found->second, shown);
    node.name = std::move(shown);
    break;
  }
  if (!node.name) node.name = std::string(fallback);
  // Only the first label is looked up. A node without labels, or whose first label is not in the
  // list, stays without a parent.
  if (!node.labels.empty()) {
    const auto listed = label_nodes_.find(node.labels.front());
    if (listed != label_nodes_.end()) node.parent = listed->second;
  }
  nodes_.push_back(std::move(node));
  const NodeId made = nodes_.size() - 1;
  // `node` has been moved from, so the identity is read back from the arena.
  ids_.emplace(nodes_[made].id, made);
  return made;
}

void GraphTree::keep_properties(NodeId from, std::string_view type, NodeId to, GraphProperties properties) {
  auto key = std::make_tuple(from, std::string(type), to);
  if (!edge_properties_.contains(key)) edge_properties_.emplace(std::move(key), std::move(properties));
}

void GraphTree::keep_children(NodeId label_node, std::vector<NodeId> children) {
  // An empty list still counts as listed, unlike the unset state a label node starts in.
  if (label_node < nodes_.size()) nodes_[label_node].children = std::move(children);
}

// No value means one thing only: a label node that has not been listed yet. Graph nodes and
// unknown ids answer an empty list instead, so the caller has nothing to fetch for them.
std::optional<std::vector<NodeId>> GraphTree::children(NodeId node) const {
  const GraphNode* at = find(node);
  if (at == nullptr || at->kind == Kind::Graph) return std::vector<NodeId>{};
  if (at->kind == Kind::Root) {
    std::vector<NodeId> ids(labels_.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
    return ids;
  }
  return at->children;
}

std::optional<std::string> GraphTree::name(NodeId node) const {
  const GraphNode* at = find(node);
  return at != nullptr ? at->name : std::nullopt;
}

std::optional<NodeId> GraphTree::parent(NodeId node) const {
  const GraphNode* at = find(node);
  return at != nullptr ? at->parent : std::nullopt;
}

std::vector<std::string> GraphTree::traits(NodeId node) const {
  const GraphNode* at = find(node);
  if (at == nullptr || at->kind == Kind::Root) return {};
  if (at->kind == Kind::Label) return {"label"};
  return at->labels;
}

std::optional<Value> GraphTree::property(NodeId node, std::string_view name) const {
  const GraphNode* at = graph_node(node);
  if (at == nullptr) return std::nullopt;
  for (const auto& [each, value] : at->properties) {
    if (each != name) continue;
    // A null value reads as an absent property here, whereas `kept_property` hands a null back as
    // it is.
    if (value.tag() == ValueTag::Null) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// The answer is the name of the parent: a graph node under the label node "Movie" gives "Movie". A
// label node gives nothing, because its parent, the root, has no name.
std::optional<std::string> GraphTree::reference_label(NodeId node) const {
  const GraphNode* at = find(node);
  if (at == nullptr || !at->parent) return std::nullopt;
  return nodes_[*at->parent].name;
}

std::string GraphTree::node_path(NodeId node) const {
  if (node >= nodes_.size()) return "/";
  return labelled_node_path(
      node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
      [&](NodeId id) { return nodes_[id].name ? &*nodes_[id].name : nullptr; });
}

void GraphTree::keep_properties(NodeId from, std::string_view type, NodeId to, const Document* properties) {
  auto key = std::make_tuple(from, std::string(type), to);
  // Checking first saves converting properties that would be dropped, as the first reading of a
  // triple stands.
  if (edge_properties_.contains(key)) return;
  edge_properties_.emplace(std::move(key), graph_properties(properties));
}

std::optional<Value> GraphTree::kept_property(NodeId from, std::string_view type, NodeId to,
                                              std::string_view property, bool& found) const {
  const auto entry = edge_properties_.find(std::make_tuple(from, std::string(type), to));
  // `found` separates two empty answers: false means the triple was never kept, true with no value
  // means it was kept without this property.
  found = entry != edge_properties_.end();
  if (!found) return std::nullopt;
  for (const auto& [name, value] : entry->second)
    if (name == property) return value;
  return std::nullopt;
}

}  // namespace nilvo
