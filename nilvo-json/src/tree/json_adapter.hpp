#pragma once

// The JSON tree as a source: the operations it answers over its own records, and the
// entry points that read JSON, JSON lines, YAML and TOML into it.

#include "nilvo-json/src/tree/json_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class JsonAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_json::JsonAdapter";

  explicit JsonAdapter(JsonTree tree);

  const JsonTree& tree() const noexcept { return tree_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  bool walks_for_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                      std::optional<std::string_view> label) const override;
  std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;

 private:
  JsonTree tree_;
};

std::expected<JsonAdapter, JsonError> parse_json_node_text(std::string_view text, bool json2);
std::expected<JsonAdapter, JsonError> parse_json_document(std::string_view text);
std::expected<JsonAdapter, JsonError> parse_json_lines(std::string_view text, bool json2);

// The node's label text: the member name, or the index in decimal; none for the root
// and for ids the tree never issued.
std::optional<std::string> json_label_text(const JsonTree& tree, NodeId node);
bool json_label_is(const JsonTree& tree, NodeId node, std::string_view text);
// "object", "array", "string", "number", "boolean", "null".
std::string_view json_kind_word(JsonNodeKind kind) noexcept;
std::vector<NodeId> json_children_named(const JsonTree& tree, NodeId node, std::string_view text);
std::optional<std::string> json_member_text(const JsonTree& tree, NodeId node, std::string_view name);

// RFC 6901 over label texts, from the root; none when a token matches no child.
std::optional<NodeId> resolve_json_pointer(const JsonTree& tree, std::string_view pointer);
// %XX triples become their bytes; the result is read as UTF-8, lossily.
std::string percent_decode_fragment(std::string_view text);
// "/" joined label texts from the root, unescaped; the root is "/".
std::string json_node_path(const JsonTree& tree, NodeId node);

}  // namespace nilvo
