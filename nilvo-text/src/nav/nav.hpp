#pragma once

// Walking a text model as a source: children, parent, names and traits of its
// nodes, the node text a query reads, node paths such as /section[2]/paragraph,
// and the measure of a path step. `TextModelAdapter` puts these behind the
// adapter interface. Ids are made arithmetically; nothing is cached but the
// places of blocks among their same-kind siblings, kept with the model.
// Invariants: an id the model never produced (a block past the last, a tier
// node or corpus token it has none of) answers empty or none; a walk up stops
// at the root.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

std::vector<TextNodeId> text_children(const TextModel& model, TextNodeId node);
std::optional<TextNodeId> text_parent(const TextModel& model, TextNodeId node);
std::optional<std::string> text_name(const TextModel& model, TextNodeId node);
std::vector<std::string> text_traits(const TextModel& model, TextNodeId node);
// Not empty, and quotation marks only.
bool is_quote_only(std::string_view text) noexcept;

// The slash path of kind words with positions among same-kind siblings ("/" for the root).
std::string text_node_path(const TextModel& model, TextNodeId node);
// The parent's children of the block's kind, in child order.
std::vector<std::uint64_t> same_kind_siblings(const TextModel& model, std::uint64_t parent, std::uint64_t block);
// Keeps, in order, the nodes named exactly so.
void keep_children_named(const TextModel& model, std::vector<TextNodeId>& nodes, std::string_view name);
// The step measured at the node the names lead to from the root; none when a
// name selects no child or several.
std::optional<StepEstimate> text_resolve_path(const TextModel& model, std::span<const std::string> segments,
                                              const ChildStep& step);

// The text a query reads as the node's value.
std::optional<Value> text_node_text(const TextModel& model, TextNodeId node);

// The model as a source.
class TextModelAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = TextModel::qualified_type_name;

  explicit TextModelAdapter(TextModel model);

  const TextModel& model() const noexcept { return model_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view property) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                      std::optional<std::string_view> label) const override;
  std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<std::vector<DepthPair>> descendants_where(NodeId node, std::string_view name,
                                                          std::string_view property,
                                                          const Value& value) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  bool is_tree() const override;
  std::span<const NodeId> children_view(NodeId node, std::vector<NodeId>& scratch) const override;

 private:
  TextModel model_;
};

}  // namespace nilvo
