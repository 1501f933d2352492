#include "nilvo-engine/src/exec/memo/edge_memo.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The frame is not held while the source answers (memo_cache_get and
// memo_cache_put each hold it only for their own look).
template <typename Ask>
EdgeListHandle memoised(MemoSlot slot, const Adapter& source, NodeId node, Ask ask) {
  if (EdgeListHandle hit = memo_cache_get(slot, source.source_serial(), node)) return hit;
  EdgeListHandle list = std::make_shared<const std::vector<Link>>(ask());
  memo_cache_put(slot, source.source_serial(), node, list);
  return list;
}

}  // namespace

EdgeListHandle references_memo(const Adapter& source, NodeId node) {
  return memoised(MemoSlot::a, source, node, [&] { return source.links(node); });
}

EdgeListHandle referrers_memo(const Adapter& source, NodeId node) {
  return memoised(MemoSlot::b, source, node, [&] { return source.backlinks(node); });
}

}  // namespace nilvo
