#include "nilvo-engine/src/exec/memo/memo.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// Child lists.

struct ChildList::Index {
  std::unordered_map<NodeId, std::size_t, KeyedWordHash> first;
};

ChildList::ChildList(std::vector<NodeId> ids) : ids_(std::move(ids)) {}

ChildList::~ChildList() = default;

std::optional<std::size_t> ChildList::first_position(NodeId node) const {
  if (ids_.size() <= scan_limit) {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == node) return i;
    }
    return std::nullopt;
  }
  if (!index_) {
    auto index = std::make_unique<Index>();
    index->first.reserve(ids_.size());
    // try_emplace keeps the earlier position of a repeated id.
    for (std::size_t i = 0; i < ids_.size(); ++i) index->first.try_emplace(ids_[i], i);
    index_ = std::move(index);
  }
  auto it = index_->first.find(node);
  if (it == index_->first.end()) return std::nullopt;
  return it->second;
}

ChildListHandle cached_children(const Adapter& source, NodeId node) {
  const std::uint64_t serial = source.source_serial();
  if (ChildListHandle hit = stored_children(serial, node)) return hit;
  // The frame is not held here: a source may itself ask for cached children.
  auto list = std::make_shared<const ChildList>(source.children(node));
  store_children(serial, node, list);
  return list;
}

std::optional<NodeId> sibling_at_offset(const Adapter& source, NodeId node, std::int64_t offset) {
  const std::optional<NodeId> up = source.parent(node);
  if (!up) return std::nullopt;
  const ChildListHandle siblings = cached_children(source, *up);
  const std::optional<std::size_t> at = siblings->first_position(node);
  if (!at) return std::nullopt;
  const std::uint64_t p = *at;
  if (offset >= 0) {
    const auto forward = static_cast<std::uint64_t>(offset);
    if (forward >= siblings->size() - p) return std::nullopt;
    return (*siblings)[p + forward];
  }
  // Unsigned negation is defined for every offset, the most negative included.
  const std::uint64_t back = 0 - static_cast<std::uint64_t>(offset);
  if (back > p) return std::nullopt;
  return (*siblings)[p - back];
}

// References.

namespace {

// The frame is not held while the source answers (cached_edges and
// cache_edges each hold it only for their own look).
template <typename Ask>
EdgeListHandle memoised(MemoSlot slot, const Adapter& source, NodeId node, Ask ask) {
  if (EdgeListHandle hit = cached_edges(slot, source.source_serial(), node)) return hit;
  EdgeListHandle list = std::make_shared<const std::vector<Link>>(ask());
  cache_edges(slot, source.source_serial(), node, list);
  return list;
}

}  // namespace

EdgeListHandle references_memo(const Adapter& source, NodeId node) {
  return memoised(MemoSlot::links, source, node, [&] { return source.links(node); });
}

EdgeListHandle referrers_memo(const Adapter& source, NodeId node) {
  return memoised(MemoSlot::backlinks, source, node, [&] { return source.backlinks(node); });
}

}  // namespace nilvo
