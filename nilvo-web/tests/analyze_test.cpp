/*
 * Checks the link measures that analyze_site_links computes, on graphs small enough to verify by
 * hand and on one random graph. The helper takes its lists by value so that the tests can pass
 * braced literals, and it defaults to no red links. The small cases index the result by position,
 * so they also pin that measures come back in the order of the pages given.
 */
#include "nilvo-web/src/db/analyze/analyze.hpp"

#include <gtest/gtest.h>

#include <random>

namespace nilvo {
namespace {

using Links = std::vector<std::pair<PageId, PageId>>;

std::vector<LinkMeasures> analyze(std::vector<PageId> pages, Links links, RedLinkCounts red = {}) {
  return analyze_site_links(pages, links, red);
}

TEST(LinkAnalysis, DegreesAndRanksOfSmallGraphs) {
  EXPECT_TRUE(analyze({}, {{1, 2}}).empty());

  const auto alone = analyze({7}, {});
  ASSERT_EQ(alone.size(), 1u);
  // With no links to share it, the single page keeps the whole rank of 1.0.
  EXPECT_EQ(alone[0], (LinkMeasures{7, 1.0, 0, 0, 0, 0}));

  const auto pair = analyze({1, 2}, {{1, 2}, {2, 1}});
  EXPECT_EQ(pair[0], (LinkMeasures{1, 0.5, 1, 1, 1, 0}));
  EXPECT_EQ(pair[1], (LinkMeasures{2, 0.5, 1, 1, 1, 0}));

  // A self link is dangling; a repeated pair counts once; ends outside the list are ignored.
  const auto self = analyze({1, 2}, {{1, 1}, {2, 1}, {2, 1}, {2, 99}, {99, 2}});
  EXPECT_EQ(self[0].out_degree, 0u);
  EXPECT_EQ(self[0].in_degree, 1u);
  EXPECT_EQ(self[1].out_degree, 1u);
  EXPECT_EQ(self[1].in_degree, 0u);
  EXPECT_EQ(self[1].mutual_degree, 0u);
  EXPECT_GT(self[0].pagerank, self[1].pagerank);

  RedLinkCounts red;
  red[2] = 3;
  const auto counted = analyze({1, 2}, {}, red);
  EXPECT_EQ(counted[0].redlinks, 0u);
  EXPECT_EQ(counted[1].redlinks, 3u);
}

TEST(LinkAnalysis, RanksOfARandomGraphSumToOne) {
  // The fixed seed repeats the same graph on each run; the draws may include self links and
  // repeated pairs.
  std::mt19937_64 random(42);
  std::vector<PageId> pages(1000);
  for (std::size_t at = 0; at < pages.size(); ++at) pages[at] = static_cast<PageId>(at + 1);
  Links links;
  std::uniform_int_distribution<PageId> any(1, 1000);
  for (int at = 0; at < 5000; ++at) links.emplace_back(any(random), any(random));
  double sum = 0.0;
  for (const LinkMeasures& measures : analyze(pages, links)) sum += measures.pagerank;
  EXPECT_NEAR(sum, 1.0, 1e-12);
}

}  // namespace
}  // namespace nilvo
