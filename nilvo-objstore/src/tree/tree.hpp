#pragma once

// The object store as a tree: the root stands for the mount prefix, a prefix
// node for each common prefix up to a "/", an object node for each object.
// A prefix is listed (every page, one level, "/" as the delimiter) the first
// time its children are asked for, an object's text fetched the first time it
// is asked for; the three services' pages (S3 and Azure XML, read as streams
// by a pull reader of our own, GCS JSON) become one listing; a service that
// repeats a continuation token fails the listing instead of looping.
// Invariants: nodes are only appended, so an id stays valid for the adapter's
// life; a failed listing or fetch is recorded and leaves no trace in the node;
// no borrow of the node table is held while a request runs; object texts held
// stay under `objstore_content_budget` bytes in all, the least recently read
// dropped first (and fetched again when asked).

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-objstore/src/target/target.hpp"

#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

inline constexpr std::uint64_t objstore_content_budget = std::uint64_t{1} << 30;

struct ListedObject {
  std::string key;
  std::optional<std::int64_t> size;
  std::optional<std::string> updated;
};

struct ObjstoreListing {
  std::vector<std::string> prefixes;  // without trailing "/"
  std::vector<ListedObject> objects;
};

// One page read: what it lists and the next page's token.
struct ListingPage {
  ObjstoreListing listing;
  std::optional<std::string> next_token;
};

std::expected<ListingPage, std::string> read_s3_page(std::string_view body);
std::expected<ListingPage, std::string> read_azure_page(std::string_view body);
std::expected<ListingPage, std::string> read_gcs_page(std::string_view body);

// An optional sign and decimal digits only, within 64 bits.
std::optional<std::int64_t> read_listed_size(std::string_view text);

// Every page of one level under the prefix ("" for the top of the bucket).
std::expected<ObjstoreListing, std::string> objstore_list(const ObjstoreTarget& target, std::string_view prefix);

struct ObjstoreNode {
  std::optional<NodeId> parent;
  std::optional<std::int64_t> size;
  std::string key;
  std::optional<std::string> name;
  std::optional<std::string> updated;
  std::optional<std::vector<NodeId>> children_cache;
  std::optional<std::string> content_cache;
  bool is_object = false;
  bool binary = false;  // read once and not UTF-8: no text, and not fetched again
};

class ObjstoreAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_objstore::ObjstoreAdapter";

  explicit ObjstoreAdapter(ObjstoreTarget target);

  const ObjstoreTarget& target() const noexcept { return target_; }
  std::size_t node_count() const noexcept { return nodes_.size(); }
  // The node's key; empty for an id that is no node.
  std::string key_of(NodeId node) const;

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  // An unscoped "=>" or "<--" would list every prefix and fetch every object.
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool is_attached(NodeId node) const override;

 private:
  bool is_node(NodeId node) const noexcept { return node < nodes_.size(); }
  void remember_content(NodeId node, std::string text) const;
  void touch_content(NodeId node) const;

  ObjstoreTarget target_;
  mutable std::vector<ObjstoreNode> nodes_;
  // Object texts held, least recently read first, and their bytes in all.
  mutable std::list<NodeId> content_order_;
  mutable std::unordered_map<NodeId, std::list<NodeId>::iterator> content_places_;
  mutable std::uint64_t content_bytes_ = 0;
};

// The target read, the root listed once as a probe (its result dropped).
std::expected<std::shared_ptr<const ObjstoreAdapter>, ObjstoreError> objstore_open(std::string_view target);

// "/" and the node's key relative to the mount prefix.
std::string objstore_relative_key(const ObjstoreAdapter& store, NodeId node);

}  // namespace nilvo
