/*
 * Stores a query's nodes in one vector indexed by id and answers parent, name, path and same-name
 * questions from those ids. An id with the top bit set is first turned back into the embedded
 * source's own id, and a parent the source returns is interned again, so callers only handle arbor
 * ids. An upward walk that starts in the data crosses into the node list at node 0.
 */
#include "nilvo-engine/src/reflect/query_arbor.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

// Returns the id by value, since a later `intern_data_node` may reallocate `data_ids`. With three
// interned ids, positions 0 to 2 resolve and the top bit with 3 gives none. A result also proves
// that `arbor.data` is set, which the callers rely on when they dereference it.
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

void clear_query_arbor(QueryArbor& arbor) {
  arbor.nodes.resize(1);
  // Cutting the list is not enough: the old root's `children` would still name the dropped ids.
  arbor.nodes.front() = ArborNode{};
  arbor.source.clear();
  arbor.data.reset();
  // Both tables go together, because `data_index` holds positions in `data_ids`.
  arbor.data_ids.clear();
  arbor.data_index.clear();
}

NodeId add_arbor_node(QueryArbor& arbor, std::optional<std::string> kind, Fields properties, NodeId parent) {
  // Taken before the append, so a `parent` equal to the new id counts as unknown and no node
  // becomes its own parent.
  const NodeId id = arbor.nodes.size();
  ArborNode node;
  node.kind = std::move(kind);
  node.properties = std::move(properties);
  // A parent that does not exist is a caller's slip; the node then hangs nowhere.
  const bool known = parent < arbor.nodes.size();
  node.link = known ? ArborLink{ArborLinkKind::child, parent} : ArborLink{ArborLinkKind::detached, 0};
  arbor.nodes.push_back(std::move(node));
  // The parent is indexed only after the append, which may move the whole list.
  if (known) arbor.nodes[parent].children.push_back(id);
  return id;
}

const Value* arbor_property(const QueryArbor& arbor, NodeId node, std::string_view name) {
  if (node >= arbor.nodes.size()) return nullptr;
  for (const Field& field : arbor.nodes[node].properties) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

NodeId intern_data_node(const QueryArbor& arbor, NodeId data_node) {
  // The current size is the position the push below fills: with two ids interned, a new one gets 2
  // and a known one keeps its old position.
  auto [at, fresh] = arbor.data_index.try_emplace(data_node, arbor.data_ids.size());
  if (fresh) arbor.data_ids.push_back(data_node);
  return at->second | arbor_data_bit;
}

std::optional<NodeId> arbor_parent(const QueryArbor& arbor, NodeId node) {
  if ((node & arbor_data_bit) != 0) {
    const std::optional<NodeId> inner = data_node_of(arbor, node);
    if (!inner) return std::nullopt;
    // Tested before asking the source, whose root would otherwise end the walk short of the arbor
    // root.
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

// Path texts.

namespace {

// Expects the names bottom up and reverses the caller's vector in place: {"step", "query"} gives
// "/query/step", an empty vector "/".
std::string path_text(std::vector<std::string>& names) {
  std::reverse(names.begin(), names.end());
  std::string out = "/";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += names[i];
  }
  return out;
}

}  // namespace

std::string query_arena_node_path(const QueryArbor& arbor, NodeId node) {
  std::vector<std::string> names;
  // Parents have smaller ids in a well-built list; the bound guards a list that
  // breaks that rule from walking round a cycle.
  std::size_t steps = 0;
  while (node < arbor.nodes.size() && steps++ <= arbor.nodes.size()) {
    const ArborNode& current = arbor.nodes[node];
    if (current.link.kind == ArborLinkKind::root) break;
    if (current.kind) names.push_back(*current.kind);
    // Comes after the name is taken, so a detached node still adds its own.
    if (current.link.kind != ArborLinkKind::child) break;
    node = current.link.parent;
  }
  return path_text(names);
}

std::string query_node_path(const QueryArbor& arbor, NodeId node) {
  std::vector<std::string> names;
  // A data source whose parents cycle must not hang the walk.
  std::unordered_set<NodeId> seen;
  // Works for data nodes because interning gives the same node the same id each time, so a cycle
  // meets an id already seen.
  while (seen.insert(node).second) {
    const std::optional<NodeId> up = arbor_parent(arbor, node);
    // Leaves before the name is taken, so the node where the walk ends adds nothing.
    if (!up) break;
    if (std::optional<std::string> name = arbor_name(arbor, node)) names.push_back(std::move(*name));
    node = *up;
  }
  return path_text(names);
}

// Same-named siblings.

std::optional<NodeId> next_same_named_sibling(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                              NodeId reference, std::size_t& cursor) {
  // This view is held while `name_of` runs for the siblings, so `name_of` must return text that
  // outlives its later calls.
  const std::optional<std::string_view> wanted = name_of(reference);
  while (cursor < siblings.size()) {
    const NodeId sibling = siblings[cursor++];
    // optional's == already says "both absent, or both present and equal".
    if (name_of(sibling) == wanted) return sibling;
  }
  // Also pulls back a cursor that was passed in beyond the end.
  cursor = siblings.size();
  return std::nullopt;
}

std::vector<NodeId> same_named_siblings(const ArborNameOf& name_of, std::span<const NodeId> siblings,
                                        NodeId reference) {
  std::vector<NodeId> found;
  std::size_t cursor = 0;
  // The shared cursor carries the walk on: for names a, b, a and the first as reference, it finds
  // positions 0 and 2, then stops at 3.
  while (std::optional<NodeId> next = next_same_named_sibling(name_of, siblings, reference, cursor)) {
    found.push_back(*next);
  }
  return found;
}

}  // namespace nilvo
