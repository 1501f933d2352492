#pragma once

// Inside the mount tree's folder only: putting a mount's byte back on the ids its
// source answers, shared by the tree's routing and its anchors.

#include "nilvo-mount/src/tree/mount_tree.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace nilvo {

inline NodeId mount_tag(std::size_t index) { return static_cast<NodeId>(index + 1) << mount_byte_shift; }

// The id the tree hands out for mount i's root: its source's root under the tag, or
// the alias when that root does not fit.
NodeId mount_root_id(const Mount& mount, std::size_t index);

// An id that would not survive the packing (bits 56-63 used, or the root alias for
// another node) is dropped, never handed out under another mount; the first one of an
// answer is reported with `record_source_error`, the rest of that answer silently.
class Retag {
 public:
  Retag(const Mount& mount, NodeId tag) noexcept : mount_(&mount), tag_(tag) {}

  std::optional<NodeId> operator()(NodeId inner);

  // In place; the list is compacted only when an id is dropped. `node_of` gives a
  // reference to the id inside one item; items before `from` are left as they are.
  template <class T, class NodeOf>
  void list(std::vector<T>& items, NodeOf node_of, std::size_t from = 0) {
    std::size_t kept = from;
    for (std::size_t i = from; i < items.size(); ++i) {
      std::optional<NodeId> tagged = (*this)(node_of(items[i]));
      if (!tagged) continue;
      node_of(items[i]) = *tagged;
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
    if (kept != items.size()) items.resize(kept);
  }

  void ids(std::vector<NodeId>& items);
  // The same over the items from `from` on; those before it are left as they are.
  void ids_from(std::vector<NodeId>& items, std::size_t from);

 private:
  const Mount* mount_;
  NodeId tag_;
  bool reported_ = false;
};

}  // namespace nilvo
