#pragma once

// The ArangoDB source: one database as a read-only tree. The root holds the
// document collections listed at open (sorted by name bytes); a collection's
// documents are read by one AQL query on first need, named by key in key
// order; a document's members (but its "_" ones) and their members and
// elements are value nodes, made once from the stored body. Edge collections
// give every document its outgoing and incoming edges (one query per edge
// collection, asked at every call) with their properties kept as they are
// read; `resolve` follows a value to the document "{label}/{value}" (a handle
// already met answers from memory). A document met twice, by any road, is one
// node. Failures after open are recorded as the run's source error and leave
// nothing stored, so the next call asks again. Ids are arena indices: one
// never issued answers empty; no arena reference is held across a request.

#include "nilvo-arangodb/src/aql/aql.hpp"
#include "nilvo-arangodb/src/error/error.hpp"
#include "nilvo-arangodb/src/target/target.hpp"
#include "nilvo-arangodb/src/tree/tree.hpp"

#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace nilvo {

// An edge read from one edge collection: the collection and the document at
// the other end.
struct ArangoEdge {
  std::string collection;
  NodeId other = 0;
};

class ArangoAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_arangodb::ArangoAdapter";

  ArangoAdapter(ArangoTarget target, std::vector<std::string> documents, std::vector<std::string> edges);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  std::optional<Value> link_property(NodeId from, std::string_view label, NodeId to,
                                     std::string_view property) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;

  // The node of a document (the page that holds it keeps it alive): found by
  // handle, or made. none when it has no string "_id" and "_key" or its
  // handle has no "/".
  std::optional<NodeId> intern_document(const std::shared_ptr<const Document>& page, const Document& document) const;
  NodeId push_node(ArangoNode node) const;
  // The document's edges in one direction, every edge collection asked;
  // fills the edge-property cache. A failing collection is recorded and skipped.
  std::vector<ArangoEdge> load_edges(NodeId node, LinkDirection direction) const;

  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }
  const std::vector<std::string>& document_collections() const noexcept { return documents_; }
  const std::vector<std::string>& edge_collections() const noexcept { return edges_; }

 private:
  using EdgeKey = std::tuple<std::string, NodeId, NodeId>;
  using EdgeProperties = std::vector<std::pair<std::string, Value>>;

  const ArangoNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  std::vector<NodeId> list_collection(NodeId node) const;
  std::vector<NodeId> list_values(NodeId node) const;
  std::vector<Link> edge_links(NodeId node, LinkDirection direction) const;
  std::optional<Value> cached_edge_property(const EdgeKey& key, std::string_view property, bool& found) const;

  ArangoTarget target_;
  std::vector<std::string> documents_;
  std::vector<std::string> edges_;
  mutable std::vector<ArangoNode> nodes_;
  mutable std::unordered_map<std::string, NodeId> handles_;
  mutable std::map<EdgeKey, EdgeProperties> edge_properties_;
};

// Reads the target and the collection list; failures are the target error or "arangodb: {why}".
std::expected<std::shared_ptr<const ArangoAdapter>, ArangodbError> open_arango_source(std::string_view target);

std::string arango_node_path(const ArangoAdapter& source, NodeId node);

}  // namespace nilvo
