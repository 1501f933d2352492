#pragma once

// The Firebase source: one location of a Realtime Database as a tree, each
// node read by one shallow GET when an operation first needs it: objects
// list their members in key order, arrays their indexes, scalars are values.
// A location that refuses its listing (401) still answers named children,
// properties and references by reading them directly. The refs map declares
// which fields refer to members of which containers. A failed read is
// recorded as the run's source error and leaves the node unread, so the
// next operation asks again. Ids are arena indices: one never issued answers
// empty. No reference into the arena or the index is held across a request.

#include "nilvo-firebase/src/error/error.hpp"
#include "nilvo-firebase/src/refs/refs.hpp"
#include "nilvo-firebase/src/target/target.hpp"
#include "nilvo-firebase/src/tree/tree.hpp"

#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// How many levels below the root the tree is read, as the readers bound their
// nesting (1000); tests lower it.
inline std::size_t firebase_depth_bound = 1000;

class FirebaseAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_firebase::FirebaseAdapter";

  FirebaseAdapter(FirebaseTarget target, FirebaseRefs refs);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::vector<Link> links(NodeId node) const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;

  // The node of the parent's member `key`, made unread when no node has
  // that path yet.
  NodeId child_node(NodeId parent, std::string_view key) const;
  // Reads the node when it is unread; the failure text when the read fails.
  std::expected<void, std::string> fetch_node(NodeId node) const;
  // `fetch_node`, a failure recorded as the run's source error; a node
  // `firebase_depth_bound` levels below the root is not read.
  void ensure_fetched(NodeId node) const;
  // The value of the node's member `name` when it is a non-null scalar.
  std::optional<Value> child_value(NodeId node, std::string_view name) const;

  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }
  FirebaseContent::Kind content_kind(NodeId node) const;

 private:
  const FirebaseNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  // The node of a container path ("a/b"), made from the root down.
  NodeId container_node(std::string_view container) const;
  // Fetched and neither unread nor null.
  bool present(NodeId node) const;

  FirebaseTarget target_;
  FirebaseRefs refs_;
  mutable std::vector<FirebaseNode> nodes_;
  mutable std::map<std::string, NodeId, std::less<>> path_index_;
};

// Reads the target and the root; a root that refuses its listing opens.
std::expected<std::shared_ptr<const FirebaseAdapter>, FirebaseError> open_firebase_source_with_refs(
    std::string_view target, FirebaseRefs refs);
std::expected<std::shared_ptr<const FirebaseAdapter>, FirebaseError> open_firebase_source(std::string_view target);

std::string firebase_node_path(const FirebaseAdapter& source, NodeId node);

}  // namespace nilvo
