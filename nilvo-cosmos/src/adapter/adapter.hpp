#pragma once

// The Cosmos DB source: the database's collections (all pages, listed at
// open, sorted by id bytes), each collection's documents (all pages, read
// when first needed, sorted stably by "id"), their members as children
// without the service's "_" members, nested objects and arrays below.
// `property` reads a JSON Pointer into the document; "ts", "rid" and "etag"
// its system members. `resolve` follows a value to the document with that id
// of the collection the property names ("customer_id": "customers", then
// "customer") by a parameterised query, appending it as a parentless node.
// Failures after open are recorded as the run's source error and leave
// nothing stored, so the next ask reads again. Ids are arena indices: one
// never issued answers empty. No arena reference is held across a request.

#include "nilvo-cosmos/src/error/error.hpp"
#include "nilvo-cosmos/src/request/request.hpp"
#include "nilvo-cosmos/src/tree/tree.hpp"

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

class CosmosAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_cosmos::CosmosAdapter";

  CosmosAdapter(CosmosConnection connection, std::vector<std::string> collections);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  // Appends the node (its children not yet made); answers its id.
  NodeId add_node(CosmosNode node) const;
  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  const CosmosNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  std::optional<std::vector<NodeId>> list_documents(NodeId node) const;
  std::vector<NodeId> list_members(NodeId node) const;

  CosmosConnection connection_;
  mutable std::vector<CosmosNode> nodes_;
};

// Every page of one listing ("DocumentCollections" or "Documents"), each
// page kept whole; a repeated continuation or more than
// `cosmos_listing_limit` bytes fails it.
std::expected<std::vector<std::shared_ptr<const Document>>, CosmosError> cosmos_list_pages(
    const CosmosConnection& connection, std::string_view path, std::string_view resource_type,
    std::string_view resource_link);

// Reads the target and the key, then lists the collections.
std::expected<std::shared_ptr<const CosmosAdapter>, CosmosError> open_cosmos_source(std::string_view target);

std::string cosmos_node_path(const CosmosAdapter& source, NodeId node);

}  // namespace nilvo
