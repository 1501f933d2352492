// The trait and leaf filter over a reference step's candidates, with the word
// each candidate carries and the questions asked of the source.

#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/filters_source.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nilvo {
namespace {

using testing::any_name;
using testing::CountingSource;
using testing::plain_step;
using Pairs = std::vector<DepthPair>;

// Traitless nodes 1..3; node 3 has the child 4.
struct Kernels {
  CountingSource source;
  Kernels() { source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c").add(4, 3, "d"); }
};

TEST(CandidateKernels, NothingToTestKeepsEverythingAndAsksNothing) {
  Kernels f;
  Pairs candidates = {{3, 9}, {1, 1}, {2, 7}};
  retain_child_candidates(f.source, plain_step(any_name()), candidates);
  EXPECT_EQ(candidates, (Pairs{{3, 9}, {1, 1}, {2, 7}}));
  EXPECT_EQ(f.source.trait_lookups() + f.source.children_calls, 0);
}

TEST(CandidateKernels, TraitTestsAndTheLeafFlag) {
  Kernels f;
  const struct {
    TraitFilter tests;
    bool leaf;
    Pairs kept;
  } cases[] = {
      {{{}}, false, {}},                       // an empty alternative list passes nothing
      {{{"*"}}, false, {}},                    // traitless nodes have no trait at all
      {{{"!*"}}, false, {{3, 9}, {1, 1}, {2, 7}}},
      {{{"!*"}}, true, {{1, 1}, {2, 7}}},      // node 3 has a child
      {{{"*"}}, true, {}},
  };
  for (const auto& c : cases) {
    Pairs candidates = {{3, 9}, {1, 1}, {2, 7}};
    f.source.reset_counts();
    retain_child_candidates(f.source, plain_step(any_name(), c.tests, c.leaf), candidates);
    EXPECT_EQ(candidates, c.kept);
    // Children only under the flag, and only of those that passed the tests.
    if (!c.leaf) EXPECT_EQ(f.source.children_calls, 0);
    if (c.leaf && c.kept.empty()) EXPECT_EQ(f.source.children_calls, 0);
  }
}

}  // namespace
}  // namespace nilvo
