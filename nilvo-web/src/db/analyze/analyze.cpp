/*
 * Turns a list of pages and the links between them into one record of link measures per page. Page
 * ids are first mapped to list positions, then a link is filed in the out set of its source and
 * the in set of its target, and the sets are sorted and stripped of repeats. The rank loop and the
 * closing pass read those finished sets, so the sorting has to come before both.
 */
#include "nilvo-web/src/db/analyze/analyze.hpp"

#include "nilvo-web/src/url/url.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace nilvo {

namespace {

std::uint32_t saturated(std::size_t count) noexcept {
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// Each id's last position in the list: by a table over the ids' range when
// they lie close together (the stores number their pages densely), else by
// the hash map.
class PagePositions {
 public:
  explicit PagePositions(std::span<const PageId> pages) {
    // The list must not be empty, since both iterators are dereferenced; analyze_site_links
    // returns early in that case. Subtracting as unsigned 64-bit keeps the distance defined for
    // ids that lie far apart.
    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    const auto range = static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(*low);
    // Ids 10, 11 and 14 span 4, below 4 * 3 + 64 = 76, and get a table of five slots; ids 1 and
    // 1000 span 999, above 72, and go to the map.
    if (range < 4 * static_cast<std::uint64_t>(pages.size()) + 64) {
      low_ = *low;
      dense_.assign(static_cast<std::size_t>(range) + 1, kNone);
      for (std::size_t at = 0; at < pages.size(); ++at) dense_[static_cast<std::size_t>(pages[at] - low_)] = at;
    } else {
      sparse_ = id_positions(pages);
    }
  }

  std::optional<std::size_t> find(PageId id) const {
    if (dense_.empty()) {
      const auto found = sparse_.find(id);
      return found == sparse_.end() ? std::nullopt : std::optional<std::size_t>(found->second);
    }
    // The test against low_ comes first, because the unsigned difference of a smaller id would
    // wrap.
    if (id < low_ || static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(low_) >= dense_.size()) return std::nullopt;
    const std::size_t at = dense_[static_cast<std::size_t>(id - low_)];
    return at == kNone ? std::nullopt : std::optional<std::size_t>(at);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  PageId low_ = 0;
  std::vector<std::size_t> dense_;
  IdPositions sparse_;
};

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
  const PagePositions position(pages);
  std::vector<std::vector<std::uint32_t>> out_sets(n), in_sets(n);
  for (const auto& [source, target] : links) {
    const auto s = position.find(source);
    const auto t = position.find(target);
    if (!s || !t || *s == *t) continue;
    out_sets[*s].push_back(static_cast<std::uint32_t>(*t));
    in_sets[*t].push_back(static_cast<std::uint32_t>(*s));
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
        // A page without outgoing links has no target to pass its rank to, so the rank is pooled
        // and spread below; this keeps the ranks summing to 1, up to rounding.
        dangling += rank[at];
        continue;
      }
      // With rank 0.25 and two targets, either target receives 0.25 * 0.85 / 2 = 0.10625.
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
    // A target that is also in this page's in set links back; the binary search depends on the
    // sets being sorted.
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
