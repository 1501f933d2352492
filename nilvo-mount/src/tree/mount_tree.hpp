#pragma once

// The mount tree: several opened sources under one synthetic root, answering as
// one source.
//
// The tree answers every operation from the mount that owns the node: the mount
// is the top byte of the id less one, the rest is the source's own id, and every
// id of the answer gets the mount's byte back. Ids are never moved between
// mounts: an inner id that would not survive the packing is dropped from the
// answer and reported. Node 0 is the root; its children are the mounts' roots in
// mount order, and paths into a mount start with the mount's name. The sources
// are held shared and released in mount order. Origins and path anchors, the two
// answers that read the file system, sit apart from the routing.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo {

// The top byte holds the mount index plus one, and 255 is never issued.
inline constexpr std::size_t max_mounts = 254;

struct Mount {
  std::string name;                 // the mount root's name and the first segment of paths into it
  std::optional<std::string> path;  // the target as the caller gave it, kept raw for the file checks
  std::shared_ptr<const Adapter> source;
};

class MountTree final : public Adapter {
 public:
  MountTree(const MountTree&) = default;
  MountTree& operator=(const MountTree&) = default;
  // Releases the sources in mount order.
  ~MountTree() override;

  std::span<const Mount> mounts() const noexcept { return mounts_; }

  // Its answers name the container a reference lands in.
  bool links_depend_on_target() const override { return true; }
  // child_count and prefetch_fields keep the defaults.
  NILVO_ADAPTER_OPERATIONS(NILVO_DECLARE_ADAPTER_OPERATION)
  void children_named_into(NodeId node, std::string_view name, std::vector<NodeId>& out) const override;

 private:
  friend std::expected<MountTree, std::string> mount_tree_new(std::vector<Mount> mounts);
  explicit MountTree(std::vector<Mount> mounts) noexcept;

  std::vector<Mount> mounts_;
};

// The tree over the mounts in the given order; 255 or more are refused (and released).
std::expected<MountTree, std::string> mount_tree_new(std::vector<Mount> mounts);

// The source of mount i; null past the end.
const Adapter* mount_tree_get_mount(const MountTree& tree, std::size_t i);

// The record the tree adds to the origins of node `inner` of mount i: the mount's
// target (secrets redacted) or its name, the node's slash path in its source, and for
// a regular file its modification time. The empty record past the end.
OriginRecord mount_origin_record(const MountTree& tree, std::size_t i, NodeId inner);
// A node's locator: the names of its ancestors and its own, the mount's name
// first. A node reached only by reference has no parents up to its mount's root;
// its locator starts with the mount's name all the same.
std::string mount_tree_locator(const MountTree& tree, NodeId node);

// The estimate of two parts of one step taken together, as the tree sums the answers
// of its mounts for a descendant step from its root. Byte and node ranges add end by
// end, saturating; requests add saturating at 2^32-1; a range or count only one side
// has is taken from it. The costlier place and the lesser certainty stand for the
// whole.
StepEstimate combine_estimates(const StepEstimate& a, const StepEstimate& b);

}  // namespace nilvo
