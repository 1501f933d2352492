/*
 * Presents a parsed source and its flat node list through the generic tree interface, with node
 * indices as ids. Each query looks its node up first and gives an empty answer when there is none.
 * The text of a node is cut from the stored source by byte offsets, and a readable path is built
 * by climbing the parent links.
 */
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

constexpr std::array<std::string_view, 5> meta_names = {"kind", "field", "start-line", "end-line", "n-children"};

Value integer_of(std::uint64_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

}  // namespace

TreeSitterAdapter::TreeSitterAdapter(std::string source, std::vector<SyntaxNode> nodes)
    : source_(std::move(source)), nodes_(std::move(nodes)) {}

NodeId TreeSitterAdapter::root() const { return 0; }

std::vector<NodeId> TreeSitterAdapter::children(NodeId id) const {
  const SyntaxNode* found = node(id);
  if (found == nullptr) return {};
  return std::vector<NodeId>(found->children.begin(), found->children.end());
}

// The root has no name, since it has no parent; other nodes are named by their kind, so siblings
// may share a name.
std::optional<std::string> TreeSitterAdapter::name(NodeId id) const {
  const SyntaxNode* found = node(id);
  if (found == nullptr || !found->parent) return std::nullopt;
  return std::string(found->kind);
}

std::optional<NodeId> TreeSitterAdapter::parent(NodeId id) const {
  const SyntaxNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  return found->parent;
}

std::vector<std::string> TreeSitterAdapter::traits(NodeId id) const {
  const SyntaxNode* found = node(id);
  if (found == nullptr) return {};
  return {std::string(found->kind)};
}

// Looks the name up among the node's fields and gives the source text of the child at the recorded
// position. When several children share a field name, the first one answers.
std::optional<Value> TreeSitterAdapter::property(NodeId id, std::string_view name) const {
  const SyntaxNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  const auto field = std::ranges::find(found->fields, name, &SyntaxField::name);
  if (field == found->fields.end() || field->position >= found->children.size()) return std::nullopt;
  return Value::text(std::string(syntax_node_text(*this, found->children[field->position])));
}

std::optional<Value> TreeSitterAdapter::default_value(NodeId id) const {
  if (node(id) == nullptr) return std::nullopt;
  return Value::text(std::string(syntax_node_text(*this, id)));
}

std::optional<Value> TreeSitterAdapter::metadata(NodeId id, std::string_view name) const {
  const SyntaxNode* found = node(id);
  if (found == nullptr) return std::nullopt;
  if (name == "kind") return Value::text(std::string(found->kind));
  // The field meant here is the one this node fills in its parent, not one of its own.
  if (name == "field") {
    if (!found->field) return std::nullopt;
    return Value::text(std::string(*found->field));
  }
  if (name == "start-line") return integer_of(found->start_line);
  if (name == "end-line") return integer_of(found->end_line);
  if (name == "n-children") return integer_of(found->children.size());
  return std::nullopt;
}

std::span<const std::string_view> TreeSitterAdapter::metadata_names(NodeId id) const {
  if (node(id) == nullptr) return {};
  return meta_names;
}

bool TreeSitterAdapter::is_tree() const { return true; }

// The span points into the node's own child list and scratch is left alone, so the view holds as
// long as the adapter's nodes do.
std::span<const NodeId> TreeSitterAdapter::children_view(NodeId id, std::vector<NodeId>& scratch) const {
  const SyntaxNode* found = node(id);
  if (found == nullptr) {
    scratch.clear();
    return {};
  }
  return found->children;
}

std::string_view syntax_node_text(const TreeSitterAdapter& tree, std::uint64_t index) noexcept {
  const SyntaxNode* found = tree.node(index);
  if (found == nullptr) return {};
  const std::string_view source = tree.source();
  // Both offsets are clamped to the source, and the end to the start, so substr cannot throw in
  // this noexcept function. With 10 bytes of source, a node at 8 to 15 gives bytes 8 and 9, and
  // one at 12 to 15 gives an empty view.
  const std::uint64_t start = std::min<std::uint64_t>(found->start_byte, source.size());
  const std::uint64_t end = std::max(start, std::min<std::uint64_t>(found->end_byte, source.size()));
  return source.substr(start, end - start);
}

// Gives kind and start line for each step below the root, such as "/function_item:3/block:3"; the
// root itself is "/".
std::string tree_sitter_node_path(const TreeSitterAdapter& tree, std::uint64_t index) {
  if (tree.node(index) == nullptr) return {};
  std::vector<std::uint64_t> chain;
  // Parents have smaller indices, so the climb ends; a bad one ends it too.
  for (std::uint64_t at = index;;) {
    const SyntaxNode* found = tree.node(at);
    // The root stops the climb before it is added, which is why it does not appear in the path.
    if (found == nullptr || !found->parent || *found->parent >= at) break;
    chain.push_back(at);
    at = *found->parent;
  }
  std::string path = "/";
  // The chain was gathered from the node upwards, so it is read backwards to begin just below the
  // root.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const SyntaxNode& step = *tree.node(*it);
    if (it != chain.rbegin()) path += '/';
    path += step.kind;
    path += ':';
    path += std::to_string(step.start_line);
  }
  return path;
}

}  // namespace nilvo
