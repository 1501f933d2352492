#pragma once

// One node of a JSON tree with its parts gathered from the records, for tests that
// read a node whole.

#include "nilvo-json/src/tree/json_tree.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace nilvo {

struct JsonNodeView {
  std::optional<NodeId> parent;
  std::vector<NodeId> children;
  std::vector<std::pair<std::uint32_t, Value>> members;  // json2 objects
  std::vector<std::pair<std::uint64_t, Value>> items;    // json2 arrays
  Value value;
  JsonLabel label;
  JsonNodeKind kind = JsonNodeKind::null;
};

inline JsonNodeView view_of(const JsonTree& tree, NodeId node) {
  JsonNodeView view;
  view.parent = tree.parent(node);
  const auto children = tree.children(node);
  view.children.assign(children.begin(), children.end());
  for (const JsonPair& pair : tree.pairs_of(node)) {
    if (tree.kind(node) == JsonNodeKind::object) {
      view.members.emplace_back(pair.key, tree.pair_value(pair));
    } else {
      view.items.emplace_back(pair.key, tree.pair_value(pair));
    }
  }
  view.value = tree.value(node);
  view.label = tree.label(node);
  view.kind = tree.kind(node);
  return view;
}

inline std::vector<JsonNodeView> views_of(const JsonTree& tree) {
  std::vector<JsonNodeView> out;
  for (NodeId id = 0; id < tree.size(); ++id) out.push_back(view_of(tree, id));
  return out;
}

}  // namespace nilvo
