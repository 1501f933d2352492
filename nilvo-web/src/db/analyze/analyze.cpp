#include "nilvo-web/src/db/analyze/analyze.hpp"

#include "nilvo-web/src/url/url.hpp"

#include <algorithm>
#include <limits>

namespace nilvo {

namespace {

std::uint32_t saturated(std::size_t count) noexcept {
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

void sort_unique(std::vector<std::uint32_t>& set) {
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

}  // namespace

std::vector<LinkMeasures> analyze_site_links(std::span<const PageId> pages,
                                             std::span<const std::pair<PageId, PageId>> links,
                                             const RedLinkCounts& red_counts) {
  const std::size_t n = pages.size();
  if (n == 0) return {};
  const IdPositions position = id_positions(pages);
  std::vector<std::vector<std::uint32_t>> out_sets(n), in_sets(n);
  for (const auto& [source, target] : links) {
    const auto s = position.find(source);
    const auto t = position.find(target);
    if (s == position.end() || t == position.end() || s->second == t->second) continue;
    out_sets[s->second].push_back(static_cast<std::uint32_t>(t->second));
    in_sets[t->second].push_back(static_cast<std::uint32_t>(s->second));
  }
  for (auto& set : out_sets) sort_unique(set);
  for (auto& set : in_sets) sort_unique(set);

  const double count = static_cast<double>(n);
  const double damping = 0.85;
  const double teleport = (1.0 - damping) / count;
  std::vector<double> rank(n, 1.0 / count), next(n);
  for (int iteration = 0; iteration < 20; ++iteration) {
    std::fill(next.begin(), next.end(), teleport);
    double dangling = 0.0;
    for (std::size_t at = 0; at < n; ++at) {
      if (out_sets[at].empty()) {
        dangling += rank[at];
        continue;
      }
      const double share = (rank[at] * damping) / static_cast<double>(out_sets[at].size());
      for (std::uint32_t target : out_sets[at]) next[target] += share;
    }
    const double spread = (dangling * damping) / count;
    for (double& value : next) value += spread;
    rank.swap(next);
  }

  std::vector<LinkMeasures> out;
  out.reserve(n);
  for (std::size_t at = 0; at < n; ++at) {
    std::size_t mutual = 0;
    for (std::uint32_t target : out_sets[at])
      mutual += std::binary_search(in_sets[at].begin(), in_sets[at].end(), target) ? 1 : 0;
    const auto red = red_counts.find(pages[at]);
    out.push_back({pages[at], rank[at], saturated(in_sets[at].size()), saturated(out_sets[at].size()),
                   saturated(mutual), red == red_counts.end() ? 0u : red->second});
  }
  return out;
}

}  // namespace nilvo
