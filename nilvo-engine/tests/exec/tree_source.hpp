#pragma once

// A source over a table of nodes for the step tests: each node has an optional
// parent, an optional label and its children in the order added (a child may
// be listed twice, or under a node that is not its parent, to build odd
// relations). It counts the calls the tests care about. Also a frame guard,
// and taking out the error a run left in the frame.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo::testing {

class TreeSource : public Adapter {
 public:
  struct Node {
    std::optional<NodeId> parent;
    std::optional<std::string> name;
    std::vector<NodeId> children;
    std::vector<std::string> traits;
    std::optional<OriginList> origins;
  };

  explicit TreeSource(NodeId root_id = 0) : root_id_(root_id) { nodes_[root_id]; }

  // Adds a node under the parent (appended to its child list).
  TreeSource& add(NodeId id, NodeId parent, std::optional<std::string> name) {
    Node& node = nodes_[id];
    node.parent = parent;
    node.name = std::move(name);
    nodes_[parent].children.push_back(id);
    return *this;
  }
  Node& at(NodeId id) { return nodes_[id]; }

  NodeId root() const override { return root_id_; }

  std::vector<NodeId> children(NodeId node) const override {
    ++children_calls;
    auto it = nodes_.find(node);
    return it == nodes_.end() ? std::vector<NodeId>{} : it->second.children;
  }
  std::optional<std::string> name(NodeId node) const override {
    ++name_calls;
    auto it = nodes_.find(node);
    return it == nodes_.end() ? std::nullopt : it->second.name;
  }
  std::optional<NodeId> parent(NodeId node) const override {
    auto it = nodes_.find(node);
    return it == nodes_.end() ? std::nullopt : it->second.parent;
  }
  bool name_is(NodeId node, std::string_view text) const override {
    ++name_is_calls;
    auto it = nodes_.find(node);
    return it != nodes_.end() && it->second.name && *it->second.name == text;
  }
  std::vector<std::string> traits(NodeId node) const override {
    auto it = nodes_.find(node);
    return it == nodes_.end() ? std::vector<std::string>{} : it->second.traits;
  }
  std::vector<NodeId> non_tree_nodes() const override { return non_tree; }
  OriginList origins(NodeId node) const override {
    ++origins_calls;
    auto it = nodes_.find(node);
    if (it == nodes_.end() || !it->second.origins) return {};
    return *it->second.origins;
  }

  std::vector<NodeId> non_tree;
  mutable int children_calls = 0;
  mutable int name_calls = 0;
  mutable int name_is_calls = 0;
  mutable int origins_calls = 0;

 private:
  NodeId root_id_;
  std::map<NodeId, Node> nodes_;
};

// A run frame for the length of a scope.
class RunFrameScope {
 public:
  explicit RunFrameScope(std::optional<RunSettings> settings = RunSettings{}) { push_run_frame(std::move(settings)); }
  ~RunFrameScope() { pop_run_frame(); }
  RunFrameScope(const RunFrameScope&) = delete;
  RunFrameScope& operator=(const RunFrameScope&) = delete;
};

// The run's error, taken so the next check starts without one.
inline std::optional<std::string> take_frame_error() {
  return std::exchange(current_frame().source_error, std::nullopt);
}

}  // namespace nilvo::testing
