#pragma once

// What the step code asks a source again and again within one run, kept in the
// run frame so that the source answers once: a parent's child list (for the
// position questions, which child a node is and which node stands next to it)
// and a node's outgoing and incoming references (for the hops from one node to
// its several targets and the labelling of their edges).
//
// Child lists live in the frame's child map, keyed by the source's serial and
// the node; references in the frame's two single-entry memo slots, slot a for
// links and slot b for backlinks, so only the node asked about last is kept.
// Lists are immutable once made and handed out shared; an empty answer is kept
// like any other. The frame is never held while a source answers: a source may
// itself ask for cached answers. Everything here lives on the thread that runs
// the query.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace nilvo {

// One node's children in the source's order, immutable once made. A long list
// builds a first-position index on its first position question, so repeated
// sibling and index answers over a wide parent stay O(1). The index is filled
// lazily through a const handle: lists live on the thread that runs the query.
class ChildList {
 public:
  // Lists at most this long are searched from the front instead of indexed.
  static constexpr std::size_t scan_limit = 16;

  explicit ChildList(std::vector<NodeId> ids);
  ~ChildList();
  ChildList(const ChildList&) = delete;
  ChildList& operator=(const ChildList&) = delete;

  std::span<const NodeId> ids() const noexcept { return ids_; }
  std::size_t size() const noexcept { return ids_.size(); }
  bool empty() const noexcept { return ids_.empty(); }
  NodeId operator[](std::size_t i) const noexcept { return ids_[i]; }

  // The 0-based position of the node's first occurrence; none when absent.
  std::optional<std::size_t> first_position(NodeId node) const;

 private:
  struct Index;
  std::vector<NodeId> ids_;
  mutable std::unique_ptr<Index> index_;
};

// The node's child list for this run: from the frame's cache, else asked of the
// source once and stored (the frame empties a full cache before the store).
ChildListHandle cached_children(const Adapter& source, NodeId node);

// The sibling `offset` places after (negative: before) the node's first
// position in its parent's cached list; none without a parent, when the node is
// not in that list, or past either end.
std::optional<NodeId> sibling_at_offset(const Adapter& source, NodeId node, std::int64_t offset);

// The source's `links` of the node, through the frame's memo slot a, keyed by
// the source's serial and the node. Never null; an empty answer is kept too.
EdgeListHandle references_memo(const Adapter& source, NodeId node);

// The source's `backlinks` of the node, through memo slot b, likewise.
EdgeListHandle referrers_memo(const Adapter& source, NodeId node);

}  // namespace nilvo
