#pragma once

// A small document source for the writer tests: each node has a label, a
// text, properties, metadata and outgoing links, set by the test.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

class DocSource : public Adapter {
 public:
  struct Node {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    std::optional<Value> text;
    std::vector<NodeId> children;
    std::map<std::string, Value, std::less<>> properties;
    std::map<std::string, Value, std::less<>> metadata;
    std::vector<Link> links;
  };

  DocSource() { nodes_[0]; }

  // A new node under the parent; returns its id.
  NodeId add(NodeId parent, std::optional<std::string> name, std::optional<std::string> text = std::nullopt) {
    const NodeId id = next_++;
    Node& node = nodes_[id];
    node.parent = parent;
    node.name = std::move(name);
    if (text) node.text = Value::text(std::move(*text));
    nodes_[parent].children.push_back(id);
    return id;
  }
  DocSource& prop(NodeId id, std::string name, Value value) {
    nodes_[id].properties.insert_or_assign(std::move(name), std::move(value));
    return *this;
  }
  DocSource& set_text(NodeId id, std::string text) {
    nodes_[id].text = Value::text(std::move(text));
    return *this;
  }
  DocSource& meta(NodeId id, std::string name, Value value) {
    nodes_[id].metadata.insert_or_assign(std::move(name), std::move(value));
    return *this;
  }
  DocSource& link(NodeId from, std::string label, NodeId to) {
    nodes_[from].links.push_back(Link{std::move(label), to});
    return *this;
  }

  std::vector<NodeId> children(NodeId node) const override {
    return find(node) ? find(node)->children : std::vector<NodeId>{};
  }
  std::optional<std::string> name(NodeId node) const override { return find(node) ? find(node)->name : std::nullopt; }
  std::optional<NodeId> parent(NodeId node) const override { return find(node) ? find(node)->parent : std::nullopt; }
  std::optional<Value> default_value(NodeId node) const override {
    return find(node) ? find(node)->text : std::nullopt;
  }
  std::optional<Value> property(NodeId node, std::string_view name) const override {
    return lookup(find(node) ? &find(node)->properties : nullptr, name);
  }
  std::optional<Value> metadata(NodeId node, std::string_view name) const override {
    return lookup(find(node) ? &find(node)->metadata : nullptr, name);
  }
  std::vector<Link> links(NodeId node) const override { return find(node) ? find(node)->links : std::vector<Link>{}; }

 private:
  const Node* find(NodeId id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  static std::optional<Value> lookup(const std::map<std::string, Value, std::less<>>* map, std::string_view name) {
    if (map == nullptr) return std::nullopt;
    const auto it = map->find(name);
    if (it == map->end()) return std::nullopt;
    return it->second;
  }

  NodeId next_ = 1;
  std::map<NodeId, Node> nodes_;
};

}  // namespace nilvo::testing
