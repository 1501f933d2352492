// The hops up and sideways through the hop evaluator: the parent, the climb
// with its reach and cycle guard, the neighbours and the sibling runs.

#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/tests/exec/steps/reference_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::GraphSource;
using testing::hop_nodes;
using testing::RunFrameScope;
using testing::take_frame_error;

using Ids = std::vector<NodeId>;

struct Case {
  NodeId from;
  const char* hop;
  Ids want;
};

void expect_cases(const Adapter& source, std::span<const Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(hop_nodes(source, c.from, c.hop), c.want) << c.hop << " from " << c.from;
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.hop;
  }
}

TEST(NearHops, TheRootAndTheEndsReachNothing) {
  RunFrameScope frame;
  GraphSource source;
  source.add(1, 0, "a").add(2, 0, "b");
  const Case cases[] = {
      {0, "\\*", {}},  {0, "\\\\*", {}}, {0, ">*", {}},  {0, "<*", {}},  {0, ">>*", {}}, {0, "<<*", {}},
      {1, "<*", {}},   {2, ">*", {}},    {1, "<<*", {}}, {2, ">>*", {}}, {1, ">*", {2}}, {2, "<*", {1}},
      {1, "\\*", {0}}, {2, "\\\\*", {0}},
  };
  expect_cases(source, cases);
}

// Names, reach and positions over a chain 0 > 1 a > 2 b > 3 a > 4 c: a failing
// ancestor still counts for the depth of those above it.
TEST(NearHops, TheClimbCountsEveryAncestor) {
  RunFrameScope frame;
  GraphSource source;
  source.add(1, 0, "a").add(2, 1, "b").add(3, 2, "a").add(4, 3, "c");
  const Case cases[] = {
      {4, "\\\\*", {3, 2, 1, 0}}, {4, "\\\\a", {3, 1}},  {4, "\\\\!a", {1}}, {4, "\\\\?a", {3}},
      {4, "\\\\?*", {3}},         {4, "\\\\!*", {0}},    {4, "\\\\*[2]", {2}}, {4, "\\\\?b", {2}},
      {4, "\\\\*$", {}},          {4, "\\a", {3}},       {4, "\\b", {}},
  };
  expect_cases(source, cases);
}

TEST(NearHops, ACycleOfParentsEndsTheClimbWithOneError) {
  RunFrameScope frame;
  GraphSource source;
  source.add(1, 0, "a").add(2, 1, "b");
  source.at(1).parent = 2;  // 1 and 2 are each other's parent
  EXPECT_EQ(hop_nodes(source, 2, "\\\\*"), (Ids{1}));
  EXPECT_EQ(take_frame_error(), "node 2 is among its own ancestors; the climb does not go past it");
}

TEST(NearHops, SiblingRunsKeepDocumentOrderAndTakeTheReachLast) {
  RunFrameScope frame;
  GraphSource source;
  for (NodeId id = 1; id <= 5; ++id) source.add(id, 0, "c" + std::to_string(id));
  // "::p" holds only at 5, so the nearest following sibling that has it is 5.
  source.rule = [](const std::string&, NodeId node) { return node == 5; };
  const Case cases[] = {
      {3, "<<*", {1, 2}},  {3, "<<?*", {2}},    {3, "<<!*", {1}},   {3, "<<*[1]", {1}},
      {3, ">>*", {4, 5}},  {3, ">>?*", {4}},    {3, ">>!*", {5}},   {3, ">>?*[::p]", {5}},
      {3, ">>c5", {5}},    {3, "<<c*", {1, 2}}, {5, ">>*", {}},     {1, "<<*", {}},
  };
  expect_cases(source, cases);
}

TEST(NearHops, AChildListedTwiceSplitsAtItsFirstOccurrence) {
  RunFrameScope frame;
  GraphSource source;
  source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c");
  source.at(0).children = {1, 2, 1, 3};
  const Case cases[] = {
      {1, ">*", {2}}, {1, "<*", {}}, {1, ">>*", {2, 1, 3}}, {1, "<<*", {}}, {3, "<<*", {1, 2, 1}},
  };
  expect_cases(source, cases);
}

TEST(NearHops, SiblingHopsReadTheParentsChildrenOncePerFrame) {
  RunFrameScope frame;
  GraphSource source;
  for (NodeId id = 1; id <= 4; ++id) source.add(id, 0, "c");
  for (NodeId id = 1; id <= 4; ++id) {
    hop_nodes(source, id, ">*");
    hop_nodes(source, id, "<<*");
  }
  EXPECT_EQ(source.children_calls, 1);
}

}  // namespace
}  // namespace nilvo
