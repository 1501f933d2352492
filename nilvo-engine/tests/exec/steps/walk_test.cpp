// The descendant walk's stack, its order, its guard against child cycles, and
// the step node lists that come back once per node.

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/filters_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::any_name;
using testing::CountingSource;
using testing::literal_name;
using testing::plain_step;
using testing::RunFrameScope;

TEST(WalkStack, PushesLastFirst) {
  std::vector<NodeId> stack = {9};
  push_children_reversed(stack, {1, 2, 3});
  EXPECT_EQ(stack, (std::vector<NodeId>{9, 3, 2, 1}));

  std::vector<DepthPair> pairs = {{9, 1}};
  push_children_with_depth(pairs, {11, 12, 13}, 2);
  EXPECT_EQ(pairs, (std::vector<DepthPair>{{9, 1}, {13, 3}, {12, 3}, {11, 3}}));
  push_children_with_depth(pairs, {}, 5);
  EXPECT_EQ(pairs.size(), 4u);
}

// 0 ─ 1 a ─ 2 b ─ 3 a
//   │     └ 4 a
//   └ 5 c
struct SmallTree {
  CountingSource source;
  SmallTree() { source.add(1, 0, "a").add(2, 1, "b").add(3, 2, "a").add(4, 1, "a").add(5, 0, "c"); }
};

TEST(DescendantWalk, IsPreOrderWithDepths) {
  SmallTree f;
  RunFrameScope frame;
  std::vector<DepthPair> all;
  collect_descendants_with_depth(f.source, 0, plain_step(any_name()), all);
  EXPECT_EQ(all, (std::vector<DepthPair>{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}}));
  // One children lookup per node visited, the start included; the start itself is not tested.
  EXPECT_EQ(f.source.children_calls, 6);

  // Nested matches are all found, the outer first; the leaf flag reuses the walk's lookups.
  EXPECT_EQ(descendant_walk(f.source, 0, plain_step(literal_name("a"))), (std::vector<NodeId>{1, 3, 4}));
  f.source.reset_counts();
  EXPECT_EQ(descendant_walk(f.source, 0, plain_step(any_name(), {}, true)), (std::vector<NodeId>{3, 4, 5}));
  EXPECT_EQ(f.source.children_calls, 6);
  EXPECT_EQ(descendant_walk(f.source, 1, plain_step(any_name())), (std::vector<NodeId>{2, 3, 4}));
}

TEST(DescendantWalk, FromALeafFindsNothing) {
  SmallTree f;
  RunFrameScope frame;
  EXPECT_TRUE(descendant_walk(f.source, 3, plain_step(any_name())).empty());
  EXPECT_EQ(f.source.children_calls, 1);
  EXPECT_TRUE(descendant_walk(f.source, 99, plain_step(any_name())).empty());  // an id the source never issued
}

TEST(DescendantWalk, SharedNodeIsVisitedAtEachOccurrence) {
  // 3 is listed under both 1 and 2, with its own child 4: a shared node, not a cycle.
  CountingSource source;
  source.add(1, 0, "x").add(2, 0, "y").add(3, 1, "s").add(4, 3, "t");
  source.at(2).children.push_back(3);
  {
    RunFrameScope frame;
    EXPECT_EQ(descendant_walk(source, 0, plain_step(any_name())), (std::vector<NodeId>{1, 3, 4, 2, 3, 4}));
  }
  EXPECT_EQ(take_source_error(), std::nullopt);
}

TEST(DescendantWalk, CyclicChildrenEndWithOneError) {
  // 1 → 2 → (1, 3), and 3 → 2: two ways back up; the first met is the one reported.
  CountingSource source;
  source.add(1, 0, "a").add(2, 1, "b").add(3, 2, "c");
  source.at(2).children.insert(source.at(2).children.begin(), 1);
  source.at(3).children.push_back(2);
  {
    RunFrameScope frame;
    EXPECT_EQ(descendant_walk(source, 0, plain_step(any_name())), (std::vector<NodeId>{1, 2, 3}));
  }
  EXPECT_EQ(take_source_error(),
            "node 1 is listed among the children of its own descendant 2; the walk does not descend into it again");

  // A node listing itself; and the start node listed below itself.
  CountingSource loop;
  loop.add(1, 0, "a");
  loop.at(1).children.push_back(1);
  loop.at(1).children.push_back(0);
  {
    RunFrameScope frame;
    EXPECT_EQ(descendant_walk(loop, 0, plain_step(any_name())), (std::vector<NodeId>{1}));
  }
  EXPECT_EQ(take_source_error(), "node 1 is listed among its own children; the walk does not descend into it again");
}

TEST(NodeLists, ANodeFromTwoContextsAppearsOnceAtItsFirstPlace) {
  // The step's results from contexts x and y, concatenated in context order.
  std::vector<NodeId> results = {3, 4, 5, 3, 6, 4};
  NodeIdSet seen;
  retain_unseen_node_ids(results, seen);
  EXPECT_EQ(results, (std::vector<NodeId>{3, 4, 5, 6}));

  // A set carried to the next list drops what the earlier one gave.
  std::vector<NodeId> next = {6, 7, 7, 3};
  retain_unseen_node_ids(next, seen);
  EXPECT_EQ(next, (std::vector<NodeId>{7}));
}

StepPath ending_at(NodeId node) {
  StepPath path;
  path.node = node;
  return path;
}

TEST(NodeLists, WalkStepToNodesGivesEachNodeOnceInFirstReachedOrder) {
  const NodeId b = 20, c = 30;
  int walks = 0;
  const auto reached = walk_step_to_nodes([&] {
    ++walks;
    std::vector<StepPath> paths;
    for (NodeId node : {b, c, b}) paths.push_back(ending_at(node));
    return paths;
  });
  EXPECT_EQ(reached, (std::vector<NodeId>{b, c}));
  EXPECT_EQ(walks, 1);

  EXPECT_TRUE(walk_step_to_nodes([] { return std::vector<StepPath>{}; }).empty());

  // Longer than the pairwise scan of the dedup: the hashed path keeps the same order.
  std::vector<StepPath> many;
  for (NodeId i = 0; i < 40; ++i) many.push_back(ending_at(40 - i % 20));
  std::vector<NodeId> expected;
  for (NodeId i = 0; i < 20; ++i) expected.push_back(40 - i);
  EXPECT_EQ(walk_step_to_nodes([&] { return std::move(many); }), expected);
  EXPECT_EQ(step_results_to_nodes(std::vector<StepPath>{ending_at(5), ending_at(5)}),
            (std::vector<NodeId>{5, 5}));
}

}  // namespace
}  // namespace nilvo
