/*
 * Checks how child lists are fetched, cached per run and searched by position. Lookups go through
 * cached_children, which asks the source on a miss and keeps the list in the current frame's
 * child_cache; sibling_at_offset works from the same cached lists. The tree's children_calls
 * counter tells a cache hit from a repeated fetch. A RunFrameScope has to be alive before the
 * first lookup, because the cache belongs to that frame.
 */
#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::RunFrameScope;
using nilvo::testing::TreeSource;

// root 0 with children 1 "a", 2 "b", 3 "c"; 4 "d" under 1.
TreeSource small_tree() {
  TreeSource t;
  t.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c").add(4, 1, "d");
  return t;
}

std::vector<NodeId> ids_of(const ChildListHandle& list) { return {list->ids().begin(), list->ids().end()}; }

TEST(CachedChildren, OneChildrenCallPerNodeAndRunAndTheSameList) {
  TreeSource t = small_tree();
  RunFrameScope run;
  ChildListHandle first = cached_children(t, 0);
  EXPECT_EQ(t.children_calls, 1);
  ChildListHandle second = cached_children(t, 0);
  EXPECT_EQ(t.children_calls, 1);
  EXPECT_EQ(first, second);  // shared, not copied
  EXPECT_EQ(ids_of(first), (std::vector<NodeId>{1, 2, 3}));

  // A leaf's empty list is cached too.
  EXPECT_TRUE(cached_children(t, 4)->empty());
  EXPECT_TRUE(cached_children(t, 4)->empty());
  // One call for node 0 and one for leaf 4. If an empty list were taken for a missing entry, the
  // second lookup of 4 would make this 3.
  EXPECT_EQ(t.children_calls, 2);
}

TEST(CachedChildren, ANewRunAsksAgainAndAHandedOutListOutlivesItsFrame) {
  TreeSource t = small_tree();
  ChildListHandle kept;
  {
    RunFrameScope run;
    kept = cached_children(t, 0);
  }
  {
    RunFrameScope run;
    ChildListHandle again = cached_children(t, 0);
    EXPECT_EQ(t.children_calls, 2);
    // Handles compare by identity, as both lists hold 1, 2, 3. kept still holds the first list, so
    // the new one cannot reuse its address.
    EXPECT_NE(again, kept);
  }
  EXPECT_EQ(ids_of(kept), (std::vector<NodeId>{1, 2, 3}));
}

TEST(CachedChildren, TheNextStoreAfterTheLimitEmptiesTheCache) {
  TreeSource t = small_tree();
  RunFrameScope run;
  for (NodeId n = 0; n < child_cache_limit; ++n) cached_children(t, n);
  ASSERT_EQ(t.children_calls, static_cast<int>(child_cache_limit));
  cached_children(t, 0);  // still cached: the cache is full, not over
  EXPECT_EQ(t.children_calls, static_cast<int>(child_cache_limit));

  cached_children(t, child_cache_limit);  // one more distinct node: emptied, then stored
  EXPECT_EQ(current_frame().child_cache.size(), 1u);
  const int before = t.children_calls;
  EXPECT_EQ(ids_of(cached_children(t, 0)), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(t.children_calls, before + 1);  // asked again
}

TEST(CachedChildren, TwoSourcesInOneFrameKeepTheirOwnLists) {
  TreeSource a = small_tree();
  TreeSource b;
  b.add(9, 0, "z");
  TreeSource copy = a;  // a copy is another source object with its own lists
  RunFrameScope run;
  EXPECT_EQ(ids_of(cached_children(a, 0)), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(ids_of(cached_children(b, 0)), (std::vector<NodeId>{9}));
  // The lookup of node 0 in b came in between, so an entry keyed by node id alone would give 9
  // here or cost a second call on a.
  EXPECT_EQ(ids_of(cached_children(a, 0)), (std::vector<NodeId>{1, 2, 3}));
  cached_children(copy, 0);
  EXPECT_EQ(a.children_calls, 1);
  EXPECT_EQ(b.children_calls, 1);
  EXPECT_EQ(copy.children_calls, 1);
}

TEST(SiblingAtOffset, EndsRootAndUnknownNodes) {
  TreeSource t = small_tree();
  RunFrameScope run;
  struct Case {
    NodeId node;
    std::int64_t offset;
    std::optional<NodeId> want;
  };
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // Nodes 1, 2, 3 stand at positions 0, 1, 2 under the root, so node 1 with offset 2 gives 3 and
  // offset 3 runs off the end. Position 2 plus highest exceeds the signed 64-bit range, which
  // makes that case a check against overflow. The root has no sibling list, so even offset 0 gives
  // nothing.
  const Case cases[] = {
      {2, 1, 3},        {2, -1, 1},      {1, 2, 3},       {3, -2, 1},       {2, 0, 2},
      {1, -1, {}},      {3, 1, {}},      {1, 3, {}},      {3, -3, {}},      {4, 0, 4},
      {4, 1, {}},       {4, -1, {}},     {0, 0, {}},      {0, 1, {}},       {0, -1, {}},
      {1, lowest, {}},  {3, highest, {}}, {77, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sibling_at_offset(t, c.node, c.offset), c.want) << "node " << c.node << " offset " << c.offset;
  }
  EXPECT_EQ(t.children_calls, 2);  // the root's list and node 1's, each once
}

TEST(SiblingAtOffset, ANodeListedTwiceCountsFromItsFirstPosition) {
  // Short and long lists: the long one answers from its index, with the same answers.
  for (std::size_t filler : {std::size_t{0}, ChildList::scan_limit + 10}) {
    TreeSource t;
    t.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c");
    // The list is now 1, 2, 3, 2. Counting from position 1, offset 2 lands on the later 2;
    // counting from position 3 it would run off the short list.
    t.at(0).children.push_back(2);  // 2 stands again after 3
    for (std::size_t i = 0; i < filler; ++i) t.add(100 + i, 0, std::nullopt);
    RunFrameScope run;
    EXPECT_EQ(sibling_at_offset(t, 2, 1), 3u) << filler;
    EXPECT_EQ(sibling_at_offset(t, 2, 2), 2u) << filler;
    EXPECT_EQ(sibling_at_offset(t, 2, -1), 1u) << filler;
    EXPECT_EQ(cached_children(t, 0)->first_position(2), 1u) << filler;
    EXPECT_EQ(cached_children(t, 0)->first_position(55), std::nullopt) << filler;
  }
}

TEST(ChildList, IndexedPositionsMatchAScanFromTheFront) {
  std::vector<NodeId> ids;
  // 7 and 50 share no factor, so the first 50 entries hold 0 to 49 once each and the rest repeat
  // them; id 1 first stands at 43, since 301 % 50 is 1. Ids 50 to 59, also looked up below, are
  // absent and must give an empty result.
  for (NodeId i = 0; i < 200; ++i) ids.push_back((i * 7) % 50);  // every id repeats
  const ChildList list(ids);
  for (NodeId id = 0; id < 60; ++id) {
    std::optional<std::size_t> want;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) {
        want = i;
        break;
      }
    }
    EXPECT_EQ(list.first_position(id), want) << id;
  }
}

}  // namespace
}  // namespace nilvo
