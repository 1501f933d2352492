#pragma once

// The Firestore source: the database's collections under the root, each
// collection's documents (all pages, 300 a page, read when first needed),
// under each document its fields and then its subcollections, map entries
// and array elements ("0", "1", …) below. Fields are converted once into the
// document cache and answer `property`, "n-fields", `links` and `resolve`;
// a reference is followed to its document through the path index, read by
// path only when no listing produced it. Failures after open are recorded as
// the run's source error and leave nothing cached, so the next ask tries
// again. Ids are arena indices: one never issued answers empty. No reference
// into the arena or the maps is held across a request.

#include "nilvo-firestore/src/error/error.hpp"
#include "nilvo-firestore/src/request/request.hpp"
#include "nilvo-firestore/src/tree/tree.hpp"

#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

class FirestoreAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_firestore::FirestoreAdapter";

  explicit FirestoreAdapter(FirestoreConnection connection);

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
  NodeId add_node(std::optional<NodeId> parent, std::optional<std::string> label, FirestorePayload payload) const;
  // The node standing for a document path: the path index, else one read by
  // path (hung under nothing). A failed read is recorded; none is not kept.
  std::optional<NodeId> lookup_document(const std::string& path) const;

  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }
  const FirestoreConnection& connection() const noexcept { return connection_; }

 private:
  struct Listed {
    std::string path;
    FirestoreFields fields;
  };

  const FirestoreNode* find(NodeId node) const noexcept { return nodes_.find(node); }
  // The document's cached fields; null when none are cached.
  const FirestoreFields* fields_of(NodeId node) const;
  // The document made a node: its fields cached, its path indexed.
  NodeId add_document(std::optional<NodeId> parent, std::string path, FirestoreFields fields) const;
  std::optional<std::vector<NodeId>> make_children(NodeId node) const;
  std::optional<std::vector<NodeId>> list_collections(NodeId node, const std::string& document) const;
  std::optional<std::vector<NodeId>> list_documents(NodeId node, const std::string& collection) const;

  FirestoreConnection connection_;
  mutable LazyNodeArena<FirestorePayload> nodes_;
  mutable std::map<std::string, FirestoreFields, std::less<>> document_cache_;
  mutable std::map<std::string, NodeId, std::less<>> path_index_;
};

// Reads the target and the token, then probes the database with one listing
// of its collections.
std::expected<std::shared_ptr<const FirestoreAdapter>, FirestoreError> open_firestore_source(std::string_view target);

std::string firestore_node_path(const FirestoreAdapter& source, NodeId node);

}  // namespace nilvo
