/*
 * Holds a non-owning pointer to one source and declares overrides that pass calls on to it. A call
 * on a wrapper lands in the wrapper's own override where it has one, and in the forwarding version
 * otherwise. An override can still reach the forwarding version by its qualified name for the
 * cases it leaves alone, as `EncodingAdapter::metadata` does. Node ids pass through as given, so
 * wrapper and source share one id space.
 */
#pragma once

// The common base of the wrappers that hold a source: every operation is asked of the
// inner source, unchanged. A wrapper overrides only what it answers differently.

#include "nilvo-engine/src/adapter/adapter.hpp"

namespace nilvo {

class ForwardingAdapter : public Adapter {
 public:
  // Bound from a reference at construction, so there is no null case to test; the result is usable
  // only while the derived class keeps the source alive.
  const Adapter& inner() const noexcept { return *inner_; }

  NodeId root() const override;
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  bool walks_for_references() const override;
  std::optional<bool> may_link(NodeId from, NodeId to) const override;
  std::vector<std::string> link_properties(NodeId from, NodeId to) const override;
  bool needs_reference_label(NodeId node, std::string_view property) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  std::vector<AnchorLocation> path_anchors() const override;
  std::vector<std::string> field_names(NodeId node) const override;
  bool defines_references() const override;
  // Matched against the inner source's values. A wrapper that changes what `property` returns has
  // to override the value lookups as well, or the two disagree.
  std::optional<std::vector<NodeId>> lookup_by_value(std::string_view scope_path, std::string_view property,
                                                     const Value& value) const override;
  std::optional<std::vector<NodeId>> match_by_value(std::string_view scope_path, std::string_view target_property,
                                                    std::optional<std::string_view> source_property,
                                                    NodeId source_node) const override;
  std::vector<NodeId> non_tree_nodes() const override;
  NodeId child_host(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  // Asked of the inner source directly, not through the wrapper's `name`. A wrapper that overrides
  // `name` therefore has to override this and `children_named` too.
  bool name_is(NodeId node, std::string_view text) const override;
  bool has_trait(NodeId node, std::string_view word) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  // Forwarded apart from `metadata`, so an attribute added in a `metadata` override is not listed
  // until this is overridden too.
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                      std::optional<std::string_view> label) const override;
  std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  std::optional<std::string> reference_label_of(NodeId node, std::string_view property) const override;
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view property) const override;
  std::optional<NodeId> resolve_address(std::string_view address) const override;
  std::optional<std::vector<NodeId>> referrers_of(NodeId node, std::optional<std::string_view> property,
                                                  std::optional<std::string_view> label) const override;
  std::optional<std::vector<DepthPair>> descendants_with_trait(NodeId node, std::string_view word) const override;
  std::optional<std::vector<DepthPair>> descendants_where(NodeId node, std::string_view name,
                                                          std::string_view property,
                                                          const Value& value) const override;
  // Answered from the inner source's view of the tree, so a wrapper that alters children, names or
  // traits must also revisit this and the count and estimate calls below.
  std::optional<StepAnswer> step_fast_path(NodeId node, const ChildStep& step) const override;
  std::optional<std::vector<bool>> pushable_predicates(std::span<const std::string> path,
                                                       const ChildStep& step) const override;
  std::optional<StepEstimate> estimate_step(std::span<const std::string> path, const ChildStep& step) const override;
  std::optional<std::uint64_t> child_count(NodeId node, const ChildStep& step) const override;
  // Field names arrive as the wrapper's caller wrote them; a wrapper that shows other names has to
  // translate them back first.
  void prefetch_fields(std::span<const NodeId> nodes, std::span<const std::string> names) const override;
  void prefetch(std::span<const NodeId> nodes, LinkDirection direction) const override;
  std::uint32_t quantifier_hint() const override;
  OriginRecord origin(NodeId node) const override;
  bool is_attached(NodeId node) const override;
  OriginList origins(NodeId node) const override;
  std::optional<UnitResolution> parse_literal(std::string_view text) const override;

 protected:
  // `inner` must outlive the wrapper; the derived class owns it.
  explicit ForwardingAdapter(const Adapter& inner) noexcept : inner_(&inner) {}
  // Copies the pointer, not the source, so both wrappers ask the same object. With no move
  // declared, moving a derived wrapper copies the pointer as well.
  ForwardingAdapter(const ForwardingAdapter&) = default;
  ForwardingAdapter& operator=(const ForwardingAdapter&) = default;
  // Protected, so a wrapper is destroyed through its own type or through `Adapter`, not through a
  // pointer to this class.
  ~ForwardingAdapter() override;

 private:
  // A pointer rather than a reference, so that the defaulted assignment can rebind it.
  const Adapter* inner_;
};

}  // namespace nilvo
