#pragma once

// A source text as a language-neutral code model: its functions, types,
// calls, loops, conditionals, imports and fields as nodes under one root,
// with their source text, documentation, signatures and line ranges, and
// each call linked to the definitions its callee names (by name alone,
// within the one text). The model is built once from the lowered node list
// (lower.hpp) and is read-only afterwards; every answer is a copy.
// Invariants: node 0 is the root; a node's parent id is smaller than its own
// and its children are in source order; the definitions and calls indexes
// are built in one pass and calls holds only keys that definitions has; an
// id past the node list (a stale one, or one carrying tag bits) answers none
// or empty everywhere.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-code/src/error/error.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

enum class CodeLanguage : std::uint8_t { Rust, Python, JavaScript, C };

// "rust", "python", "javascript", "c".
std::string_view code_language_name(CodeLanguage language) noexcept;

// What a language's lowering answers for one syntax node it lowers.
struct LoweredFields {
  std::optional<std::uint64_t> n_params;  // functions and lambdas only
  std::optional<std::string> name;
  std::optional<std::string> signature;   // a definition's header, white space made single
  std::optional<std::string> doc;         // docstring or leading comments, cleaned
  std::optional<std::string> callee;      // the source text of what a call calls
  std::string_view construct;             // "function", "call", "if", …
  std::span<const std::string_view> traits;
};

// The fields a lowered node and a model node share: the lowering's answer,
// the syntax node's kind and its byte and 1-based line range.
struct CodeNodeFields : LoweredFields {
  std::string kind;
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
};

struct LoweredNode : CodeNodeFields {
  // The nearest lowered ancestor's index in the list; none: under the root.
  std::optional<std::uint64_t> parent;
};

struct CodeNode : CodeNodeFields {
  std::optional<NodeId> parent;  // none for the root only
  std::vector<NodeId> children;  // in source order
  // Among the siblings with the node's label: its 1-based place and how many they are,
  // known from the build so that a locator is written without a scan of the siblings.
  std::uint64_t label_position = 1;
  std::uint64_t label_count = 1;
};

// The last identifier of a callee after its trailing "?" and "!" are gone
// ('self.save' gives 'save'); none when it ends in anything else ('make()').
std::optional<std::string_view> call_key(std::string_view callee) noexcept;

class CodeModel final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_code::CodeModel";

  // Never fails: a lowered parent that is not before its node (a lowering
  // fault) hangs the node under the root.
  static CodeModel build(std::string source, CodeLanguage language, std::vector<LoweredNode> nodes);

  const std::string& source() const noexcept { return source_; }
  CodeLanguage language() const noexcept { return language_; }
  const std::vector<CodeNode>& nodes() const noexcept { return nodes_; }
  const CodeNode* node(NodeId id) const noexcept { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  const std::unordered_map<std::string, std::vector<NodeId>>& definitions() const noexcept { return definitions_; }
  const std::unordered_map<std::string, std::vector<NodeId>>& calls() const noexcept { return calls_; }

  // "/" and the labels from below the root down to the node, a label
  // repeated among its siblings followed by its 1-based "[n]"; empty for an
  // id past the list.
  std::string node_path(NodeId id) const;

  NodeId root() const override;
  std::vector<NodeId> children(NodeId id) const override;
  std::optional<std::string> name(NodeId id) const override;
  std::optional<NodeId> parent(NodeId id) const override;
  std::vector<std::string> traits(NodeId id) const override;
  std::optional<Value> property(NodeId id, std::string_view name) const override;
  std::optional<Value> default_value(NodeId id) const override;
  std::optional<Value> metadata(NodeId id, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId id) const override;
  // A call's definitions, narrowed by a qualifier that names their parent.
  std::vector<Link> links(NodeId id) const override;
  // A named function or type's calls.
  std::vector<Link> backlinks(NodeId id) const override;
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId id, std::vector<NodeId>& scratch) const override;

 private:
  CodeModel() = default;

  std::string source_;
  CodeLanguage language_ = CodeLanguage::Python;
  std::vector<CodeNode> nodes_;
  std::unordered_map<std::string, std::vector<NodeId>> definitions_;
  std::unordered_map<std::string, std::vector<NodeId>> calls_;
};

// The language an extension names, its ASCII letters lowered first: the
// syntax-tree layer's grammar table decides.
std::optional<CodeLanguage> language_for_extension(std::string_view extension) noexcept;

// The text read as the language its extension names.
std::expected<CodeModel, CodeError> read_code_text(std::string_view text, std::string_view extension);
// The file read whole (within the syntax-tree layer's size limit), decoded
// under the label, else a byte-order mark, else strict UTF-8, then read as
// `read_code_text` with its last extension.
std::expected<CodeModel, CodeError> open_code_model(std::string_view path, const std::optional<std::string>& encoding);

}  // namespace nilvo
