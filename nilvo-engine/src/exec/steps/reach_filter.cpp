/*
 * Narrows walked nodes by distance: no reach keeps all, Question keeps the nearest, any other
 * reach the farthest.
 */
#include "nilvo-engine/src/exec/steps/reach_filter.hpp"

#include <algorithm>
#include <cstdint>

namespace nilvo {

void filter_by_reach(std::span<const DepthPair> pairs, Reach reach, std::vector<NodeId>& out) {
  if (pairs.empty()) return;
  if (reach == Reach::None) {
    for (const DepthPair& pair : pairs) out.push_back(pair.node);
    return;
  }
  const auto by_depth = [](const DepthPair& a, const DepthPair& b) { return a.depth < b.depth; };
  const std::uint64_t kept = reach == Reach::Question ? std::min_element(pairs.begin(), pairs.end(), by_depth)->depth
                                                      : std::max_element(pairs.begin(), pairs.end(), by_depth)->depth;
  for (const DepthPair& pair : pairs) {
    // Ties all stay, in input order: depths 1, 2, 2 give the first node for Question and the last
    // two for the farthest.
    if (pair.depth == kept) out.push_back(pair.node);
  }
}

}  // namespace nilvo
