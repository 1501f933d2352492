#pragma once

// The link measures of a site's pages (other name: link_analysis): degrees
// over distinct pages and a 20-step PageRank with damping 0.85, dangling
// mass spread evenly. The in-memory build is its caller; the SQL stores read
// the measures as stored.
// Invariants: pure and deterministic (targets are visited in ascending
// position, so the sums run in one order); only pairs with both ends in the
// list and distinct ends count; counts saturate at 2^32 - 1; an empty list
// answers empty before any division.

#include "nilvo-web/src/store/store.hpp"

#include "nilvo-base/src/hash/hash.hpp"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

struct LinkMeasures {
  PageId page_id = 0;
  double pagerank = 0.0;
  std::uint32_t in_degree = 0;
  std::uint32_t out_degree = 0;
  std::uint32_t mutual_degree = 0;
  std::uint32_t redlinks = 0;

  friend bool operator==(const LinkMeasures&, const LinkMeasures&) = default;
};

using RedLinkCounts = std::unordered_map<PageId, std::uint32_t, KeyedWordHash>;

// One record per analysed page, in the list's order.
std::vector<LinkMeasures> analyze_site_links(std::span<const PageId> pages,
                                             std::span<const std::pair<PageId, PageId>> links,
                                             const RedLinkCounts& red_counts);

}  // namespace nilvo
