#pragma once

// A C, JavaScript, Python or Rust source text as its syntax tree: the text
// parsed by the grammar its extension names (grammar.hpp), the parser's tree
// reduced to its named nodes and flattened in pre-order, behind the adapter
// interface. Node ids are indices into that list, the grammar's top node
// being 0; names are node kinds ("function_item", "ERROR" where the parser
// recovered from a syntax error), properties the grammar's fields, and the
// built-in attributes "kind", "field", "start-line", "end-line" and
// "n-children". Keywords, operators and punctuation are not nodes.
// Invariants: a node's parent index is smaller than its own; kinds and field
// names are the grammar's static texts, never copied per node; the adapter is
// immutable once built and holds nothing of the parser; an id past the list
// (a stale one, or one with another source's tag bits) answers none or empty
// everywhere; every answer is a copy owned by the caller.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-tree-sitter/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The largest source text parsed, in bytes, as the file-system source's own
// document limit; the parser's offsets are 32-bit, so it must stay below 4 GiB.
inline constexpr std::uint64_t tree_sitter_source_limit = std::uint64_t{1} << 28;

// A child that hangs under a grammar field: the field's name and the child's
// position in its parent's `children`.
struct SyntaxField {
  std::string_view name;
  std::uint64_t position = 0;

  friend bool operator==(const SyntaxField&, const SyntaxField&) = default;
};

struct SyntaxNode {
  std::optional<std::uint64_t> parent;   // none for the root only
  std::vector<std::uint64_t> children;   // named children, in document order
  std::vector<SyntaxField> fields;       // in child order; a name may repeat
  std::string_view kind;                 // the grammar's node kind (an alias's name)
  std::optional<std::string_view> field; // the field it hangs under in its parent
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;            // just past the last byte
  std::uint64_t start_line = 0;          // from 1
  std::uint64_t end_line = 0;            // from 1

  friend bool operator==(const SyntaxNode&, const SyntaxNode&) = default;
};

class TreeSitterAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_tree_sitter::TreeSitterAdapter";

  // The text that was parsed and its flattened nodes (the root at 0).
  TreeSitterAdapter(std::string source, std::vector<SyntaxNode> nodes);

  const std::string& source() const noexcept { return source_; }
  const std::vector<SyntaxNode>& nodes() const noexcept { return nodes_; }
  // The node at the index; null past the list.
  const SyntaxNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;

 private:
  std::string source_;
  std::vector<SyntaxNode> nodes_;
};

// The text parsed with the grammar of the extension (exact comparison). The
// entry of every caller: while the calling thread has a cache directory set
// (ast_cache.hpp) a stored tree of the same text and grammar is loaded and a
// fresh one is stored; otherwise it is `parse_tree_sitter_uncached`.
std::expected<TreeSitterAdapter, TreeSitterError> parse_tree_sitter(std::string_view text,
                                                                    std::string_view extension);
// The parse and the flattening, on the calling thread, with no time limit:
// `Language` when no grammar serves the extension or the parser refuses it,
// `Io` for a text past `tree_sitter_source_limit`, `Parse` when the parser
// gives no tree. A syntax error is no failure: it is an "ERROR" node.
std::expected<TreeSitterAdapter, TreeSitterError> parse_tree_sitter_uncached(std::string_view text,
                                                                             std::string_view extension);
// The file read whole (only a regular file: a named pipe or device is refused,
// never waited on) and decoded (a declared label, else a byte-order mark,
// else strict UTF-8), then parsed as `parse_tree_sitter` does with the grammar
// of its lower-cased last extension (empty when it has none, or one that is
// not UTF-8).
std::expected<TreeSitterAdapter, TreeSitterError> open_tree_sitter_with_options(std::string_view path,
                                                                                const DecodeOptions& options);
// The same with no label declared.
std::expected<TreeSitterAdapter, TreeSitterError> open_tree_sitter(std::string_view path);
// The path's last extension, its ASCII letters lowered; empty when there is
// none or it is not valid UTF-8.
std::string source_path_extension(std::string_view path);

// The node's bytes of the source, clamped to it; empty past the list.
std::string_view syntax_node_text(const TreeSitterAdapter& tree, std::uint64_t index) noexcept;
// The node's locator: "/" and the "kind:start-line" steps from below the root
// down to the node, joined by "/"; the root's is "/". Siblings of one kind on
// one line share it. Empty past the list.
std::string tree_sitter_node_path(const TreeSitterAdapter& tree, std::uint64_t index);

}  // namespace nilvo
