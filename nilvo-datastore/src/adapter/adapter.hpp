#pragma once

// The Datastore source: the database's kinds under the root (those beginning
// "__" hidden), each kind's entities (all pages, read when first needed)
// labelled by their keys, each entity's properties as children, array
// elements "0", "1", … and embedded entities' properties below. Properties
// are converted once and answer `property`, `links` and `resolve`; a key
// value is followed to its entity through the key map, listing the key's
// kind when it has not been. Failures after open are recorded as the run's
// source error and leave nothing stored, so the next ask lists again. Ids
// are arena indices: one never issued answers empty. No reference into the
// arena or the maps is held across a request.
// An entity with ancestors is labelled "Parent:1/Child:a": its path holds
// more "/" than it has ancestors, so the path walk cannot split it back.

#include "nilvo-datastore/src/error/error.hpp"
#include "nilvo-datastore/src/query/query.hpp"
#include "nilvo-datastore/src/tree/tree.hpp"

#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

class DatastoreAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_datastore::DatastoreAdapter";

  explicit DatastoreAdapter(DatastoreConnection connection);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::vector<Link> links(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  // Appends a node whose children are not yet made; answers its id.
  NodeId add_node(std::optional<NodeId> parent, std::optional<std::string> label, NodeValue value) const;
  // An entity node's properties; null for any other node.
  std::shared_ptr<const DatastoreProperties> entity_properties(NodeId node) const;
  // The entity of that key: the key map, else after listing the key's kind.
  std::optional<NodeId> find_entity(const DatastoreKey& key) const;

  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  const DatastoreNode* find(NodeId node) const noexcept { return nodes_.find(node); }
  std::optional<std::vector<NodeId>> make_children(NodeId node) const;
  std::optional<std::vector<NodeId>> list_root() const;
  std::optional<std::vector<NodeId>> list_kind(NodeId node) const;
  std::vector<NodeId> property_nodes(NodeId parent, const DatastoreProperties& properties) const;

  DatastoreConnection connection_;
  mutable LazyNodeArena<NodeValue> nodes_;
  mutable std::map<std::string, NodeId, std::less<>> entity_ids_;  // by key identity
  mutable std::map<std::string, NodeId, std::less<>> kind_ids_;
};

// Reads the target and the token, then lists the kinds once as the probe.
std::expected<std::shared_ptr<const DatastoreAdapter>, DatastoreError> open_datastore_source(std::string_view target);

std::string datastore_node_path(const DatastoreAdapter& source, NodeId node);

}  // namespace nilvo
