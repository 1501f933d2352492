// The XML tree as a source: elements as children, attributes as properties, id
// references, text content and metadata read off the tree, and node paths.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>

namespace nilvo {

// ---- Adapter operations -----------------------------------------------------

namespace {

const XmlNode* node_at(const XmlTree& tree, NodeId node) {
  return arena_entry(std::span<const XmlNode>(tree.nodes), node);
}

// The node's attribute of that qualified name; a name absent from the whole
// document is refused by one look-up before any scan.
const XmlAttr* attribute_named(const XmlTree& tree, NodeId node, std::string_view name) {
  const XmlNode* n = node_at(tree, node);
  if (!n || n->attrs.empty()) return nullptr;
  const auto id = name_table_lookup(tree.names, name);
  if (!id) return nullptr;
  for (const XmlAttr& a : n->attrs)
    if (a.name == *id) return &a;
  return nullptr;
}

class XmlWalk final : public CountWalkTree {
 public:
  explicit XmlWalk(const XmlTree& tree) : tree_(tree) {}
  NodeId walk_root() const override { return tree_.root; }
  void walk_children(NodeId node, std::vector<NodeId>& out) const override {
    if (const XmlNode* n = node_at(tree_, node)) out.insert(out.end(), n->children.begin(), n->children.end());
  }
  bool walk_name_is(NodeId node, std::string_view name) const override { return xml_node_name(tree_, node) == name; }

 private:
  const XmlTree& tree_;
};

}  // namespace

XmlAdapter::XmlAdapter(XmlTree tree) : tree_(std::move(tree)) {}

std::string_view xml_node_text(const XmlTree& tree, NodeId node) {
  const XmlNode* n = node_at(tree, node);
  if (!n || n->text_start > n->text_end || n->text_end > tree.text.size()) return {};
  return std::string_view(tree.text).substr(n->text_start, n->text_end - n->text_start);
}

std::optional<std::string_view> xml_node_name(const XmlTree& tree, NodeId node) {
  const XmlNode* n = node_at(tree, node);
  if (!n || !n->name || *n->name >= tree.names.names.size()) return std::nullopt;
  return std::string_view(tree.names.names[*n->name]);
}

NodeId XmlAdapter::root() const { return tree_.root; }

std::vector<NodeId> XmlAdapter::children(NodeId node) const {
  const XmlNode* n = node_at(tree_, node);
  return n ? n->children : std::vector<NodeId>{};
}

std::optional<std::string> XmlAdapter::name(NodeId node) const {
  auto n = xml_node_name(tree_, node);
  return n ? std::optional<std::string>(std::string(*n)) : std::nullopt;
}

std::optional<NodeId> XmlAdapter::parent(NodeId node) const {
  const XmlNode* n = node_at(tree_, node);
  return n ? n->parent : std::nullopt;
}

// A prefixed table counts: the local part is read after the last colon.
std::vector<std::string> XmlAdapter::traits(NodeId node) const {
  auto n = xml_node_name(tree_, node);
  if (!n) return {};
  const std::size_t colon = n->rfind(':');
  const std::string_view local = colon == std::string_view::npos ? *n : n->substr(colon + 1);
  if (local == "table") return {std::string("tabula")};
  return {};
}

std::optional<Value> XmlAdapter::property(NodeId node, std::string_view name) const {
  const XmlAttr* a = attribute_named(tree_, node, name);
  return a ? std::optional<Value>(Value::text(a->value)) : std::nullopt;
}

bool XmlAdapter::walks_for_references() const { return true; }
std::optional<bool> XmlAdapter::may_link(NodeId, NodeId) const { return true; }
bool XmlAdapter::defines_references() const { return true; }

std::vector<std::string> XmlAdapter::field_names(NodeId node) const {
  std::vector<std::string> out;
  const XmlNode* n = node_at(tree_, node);
  if (!n) return out;
  out.reserve(n->attrs.size());
  for (const XmlAttr& a : n->attrs) out.push_back(tree_.names.names[a.name]);
  return out;
}

std::optional<Value> XmlAdapter::default_value(NodeId node) const {
  if (!node_at(tree_, node)) return std::nullopt;
  return Value::text(std::string(xml_node_text(tree_, node)));
}

std::optional<Value> XmlAdapter::metadata(NodeId node, std::string_view name) const {
  const XmlNode* n = node_at(tree_, node);
  if (!n) return std::nullopt;
  if (name == "n-attrs") return Value::integer(static_cast<std::int64_t>(n->attrs.size()));
  auto qualified = xml_node_name(tree_, node);
  if (!qualified) return std::nullopt;
  const std::size_t colon = qualified->find(':');
  if (name == "tag") return Value::text(std::string(*qualified));
  if (name == "ns-prefix") {
    if (colon == std::string_view::npos) return std::nullopt;
    return Value::text(std::string(qualified->substr(0, colon)));
  }
  if (name == "local-name") {
    if (colon == std::string_view::npos) return Value::text(std::string(*qualified));
    return Value::text(std::string(qualified->substr(colon + 1)));
  }
  return std::nullopt;
}

std::span<const std::string_view> XmlAdapter::metadata_names(NodeId) const { return {}; }

std::optional<NodeId> XmlAdapter::resolve(NodeId node, std::string_view property,
                                          std::optional<std::string_view>) const {
  const XmlAttr* a = attribute_named(tree_, node, property);
  if (!a || tree_.ids.empty()) return std::nullopt;
  std::string_view key = a->value;
  if (key.starts_with('#')) key.remove_prefix(1);
  auto it = tree_.ids.find(key);
  if (it == tree_.ids.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> XmlAdapter::reference_property(NodeId node) const {
  if (attribute_named(tree_, node, "xlink:href")) return std::string("xlink:href");
  if (attribute_named(tree_, node, "href")) return std::string("href");
  return std::nullopt;
}

std::optional<StepEstimate> XmlAdapter::estimate_step(std::span<const std::string> path, const ChildStep& step) const {
  return estimate_tree_step(XmlWalk(tree_), path, step);
}

std::optional<std::string> xml_declared_encoding(std::string_view bytes) { return sniff_xml_encoding(bytes); }

// ---- Node paths -------------------------------------------------------------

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
