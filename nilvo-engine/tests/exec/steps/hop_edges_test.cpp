#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/memo/memo.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::edge_text;
using nilvo::testing::GraphSource;
using nilvo::testing::parse_text;
using nilvo::testing::RunFrameScope;

// The hop written after "/a", as the parser builds it.
struct Hop {
  Query query;
  const PlainStep& step() const { return std::get<PlainStep>(query.branches.at(0).steps.at(1).node); }
};
Hop read_hop(const std::string& text) {
  std::optional<Query> query = parse_text("/a" + text);
  EXPECT_TRUE(query) << text;
  return Hop{query ? std::move(*query) : Query{}};
}

// root 0 / 1 / 2 / 3 / 4; 1 has the children 2, 5, 6 in that order.
GraphSource branching_tree() {
  GraphSource g;
  g.add(1, 0, "a").add(2, 1, "b").add(3, 2, "c").add(4, 3, "d").add(5, 1, "e").add(6, 1, "f");
  return g;
}

TEST(HopEdge, StructuralHops) {
  GraphSource g = branching_tree();
  RunFrameScope run;
  struct Case {
    const char* hop;
    NodeId current;
    NodeId reached;
    const char* want;
  };
  const Case cases[] = {
      {"/*", 1, 2, "([child], 1, 2)"},
      {"//*", 1, 4, "([child], 3, 4)"},  // three levels down: from its own parent
      {"*//*", 0, 0, "([child], 0, 0)"},  // the start itself at the root
      {"*//*", 1, 3, "([child], 2, 3)"},
      {"\\*", 3, 2, "([parent], 3, 2)"},
      {"\\\\*", 3, 1, "([parent], 2, 1)"},  // to the grandparent: from the parent
      {"\\\\*", 3, 2, "([parent], 3, 2)"},
      {"\\\\*", 3, 9, "([parent], 0, 9)"},  // never met: from the topmost node
      {">*", 2, 5, "([next], 2, 5)"},
      {">>*", 2, 6, "([next], 2, 6)"},  // every following sibling, not only the next
      {"<*", 6, 5, "([prev], 6, 5)"},
      {"<<*", 6, 2, "([prev], 6, 2)"},
  };
  for (const Case& c : cases) {
    const Hop h = read_hop(c.hop);
    EXPECT_EQ(edge_text(hop_edge(g, c.current, h.step(), c.reached)), c.want) << c.hop;
  }
  // Without a parent a child edge starts at the current node.
  GraphSource loose;
  EXPECT_EQ(edge_text(hop_edge(loose, 7, read_hop("/*").step(), 8)), "([child], 7, 8)");
}

TEST(HopEdge, AnAncestorClimbStopsAtARepeatedNode) {
  // Parents 1 -> 2 -> 3 -> 1: a cycle that never reaches 9.
  GraphSource g;
  g.at(1).parent = 2;
  g.at(2).parent = 3;
  g.at(3).parent = 1;
  RunFrameScope run;
  EXPECT_EQ(edge_text(hop_edge(g, 1, read_hop("\\\\*").step(), 9)), "([parent], 3, 9)");
  EXPECT_EQ(g.parent_calls, 3);

  const AncestorMap below = ancestor_map_of(g, 1);
  EXPECT_EQ(below.size(), 2u);
  EXPECT_EQ(below.at(2), 1u);
  EXPECT_EQ(below.at(3), 2u);
  EXPECT_FALSE(below.contains(1));  // the start is no ancestor of itself

  GraphSource t = branching_tree();
  const AncestorMap chain = ancestor_map_of(t, 4);
  EXPECT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain.at(0), 1u);
  EXPECT_EQ(chain.at(3), 4u);
}

TEST(HopEdge, ReferenceHopsKeepTheReferencesDirection) {
  // 1 -knows-> 2, 3 -likes-> 1, 1 -""-> 4 (unlabelled), 4 -owns-> 1.
  GraphSource g;
  g.link(1, "knows", 2).link(3, "likes", 1).link(1, "", 4).link(4, "owns", 1);
  RunFrameScope run;
  struct Case {
    const char* hop;
    NodeId reached;
    const char* want;
  };
  const Case cases[] = {
      {"->*", 2, "(knows, 1, 2)"},
      {"<-*", 3, "(likes, 3, 1)"},  // from the referrer
      {"--*", 2, "(knows, 1, 2)"},
      {"--*", 3, "(likes, 3, 1)"},
      {"->*", 4, "none"},           // only an unlabelled reference leads there
      {"--*", 4, "(owns, 4, 1)"},   // the outgoing one is unlabelled: the incoming one answers
      {"->likes", 3, "none"},
      {"->knows", 2, "(knows, 1, 2)"},
      {"->other", 2, "none"},
  };
  for (const Case& c : cases) {
    const Hop h = read_hop(c.hop);
    EXPECT_EQ(edge_text(hop_edge(g, 1, h.step(), c.reached)), c.want) << c.hop << " to " << c.reached;
  }
}

// "->(label)": a selection of one group of one alternative. The parser reads
// a parenthesised lone name as a group of paths, so it is built here.
PlainStep selecting(std::string label) {
  PlainStep step;
  step.axis = Axis(AxisKind::LinksOut);
  step.test = NameTest{NameTestAny{}};
  step.labels = {{LabelTest{NameTest{NameTestName{std::move(label)}}, false}}};
  return step;
}

TEST(HopEdge, ReferencesAsTheHopListsThem) {
  // 1 reaches 2 by the references a and b, in that order.
  GraphSource g;
  g.link(1, "a", 2).link(1, "b", 2).link(1, "c", 3);
  RunFrameScope run;
  EXPECT_EQ(edge_text(hop_edge(g, 1, read_hop("->b").step(), 2)), "(b, 1, 2)");  // the name test picks the label
  EXPECT_EQ(edge_text(hop_edge(g, 1, selecting("b"), 2)), "(a, 1, 2)");          // the gathering's first label
  EXPECT_EQ(edge_text(hop_edge(g, 1, selecting("c"), 2)), "none");               // the gathering fails
  EXPECT_EQ(edge_text(hop_edge(g, 1, read_hop("->(!c)").step(), 2)), "(a, 1, 2)");
  EXPECT_EQ(edge_text(hop_edge(g, 1, read_hop("->(!a)").step(), 2)), "none");
  EXPECT_EQ(edge_text(hop_edge(g, 1, read_hop("->(a && b)").step(), 2)), "(a, 1, 2)");
  EXPECT_EQ(edge_text(hop_edge(g, 1, read_hop("->(a && c)").step(), 2)), "none");
  EXPECT_EQ(edge_text(hop_edge(g, 1, read_hop("->(x || b)").step(), 2)), "(a, 1, 2)");
  // Every question above came from the one memoised list.
  EXPECT_EQ(g.links_calls, 1);
}

TEST(HopEdge, ResolutionsAndValueMatches) {
  // 5 refers to 1 through its reference property "href"; 6 has none.
  GraphSource g;
  g.at(5).reference_property = "href";
  RunFrameScope run;
  struct Case {
    const char* hop;
    NodeId current;
    NodeId reached;
    const char* want;
  };
  const Case cases[] = {
      {"::p-->", 1, 2, "(p, 1, 2)"},
      {"::p-->x", 1, 2, "(p, 1, 2)"},  // the property, not the label after the arrow
      {"-->", 1, 2, "(ref, 1, 2)"},  // a node that names no reference property
      {"-->x", 1, 2, "(ref, 1, 2)"},
      {"-->", 5, 1, "(href, 5, 1)"},  // the reference's own label, as "<--" reads it
      {"-->x", 5, 1, "(href, 5, 1)"},
      {"<--(::y)", 1, 5, "(y, 5, 1)"},
      {"<--", 1, 5, "(href, 5, 1)"},  // the referrer's reference property
      {"<--", 1, 6, "(ref, 6, 1)"},
      {"<--x", 1, 6, "(ref, 6, 1)"},
      {"<--(/s/*::*)", 1, 5, "(href, 5, 1)"},
      {"::a=>(/scope/*::b)", 1, 2, "(a=b, 1, 2)"},
  };
  for (const Case& c : cases) {
    const Hop h = read_hop(c.hop);
    EXPECT_EQ(edge_text(hop_edge(g, c.current, h.step(), c.reached)), c.want) << c.hop;
  }
}

TEST(EdgeMemo, OneSourceCallPerRunOfQuestionsAboutOneNode) {
  GraphSource g;
  g.link(1, "x", 2).link(3, "y", 2);
  RunFrameScope run;
  referrers_memo(g, 2);
  referrers_memo(g, 2);
  EXPECT_EQ(g.backlinks_calls, 1);
  // A, B, A asks three times; the list handed out stays valid after the slot moves on.
  const EdgeListHandle held = referrers_memo(g, 2);
  referrers_memo(g, 7);
  referrers_memo(g, 2);
  EXPECT_EQ(g.backlinks_calls, 3);
  ASSERT_EQ(held->size(), 2u);
  EXPECT_EQ((*held)[1], (Link{"y", 3}));

  // The outgoing slot is a slot of its own.
  references_memo(g, 1);
  referrers_memo(g, 2);
  references_memo(g, 1);
  EXPECT_EQ(g.links_calls, 1);
  EXPECT_EQ(g.backlinks_calls, 3);

  // An empty answer is kept like any other.
  EXPECT_TRUE(references_memo(g, 9)->empty());
  EXPECT_TRUE(references_memo(g, 9)->empty());
  EXPECT_EQ(g.links_calls, 2);

  // The same id on another source is another question.
  GraphSource other;
  other.link(1, "z", 4);
  EXPECT_TRUE(references_memo(g, 9)->empty());
  EXPECT_EQ(references_memo(other, 9)->size(), 0u);
  EXPECT_EQ(references_memo(other, 1)->at(0).label, "z");
  EXPECT_EQ(references_memo(g, 1)->at(0).label, "x");
  EXPECT_EQ(other.links_calls, 2);
  EXPECT_EQ(g.links_calls, 3);
}

TEST(EdgeMemo, ANewFrameStartsEmpty) {
  GraphSource g;
  RunFrameScope outer;
  referrers_memo(g, 2);
  {
    RunFrameScope inner;
    referrers_memo(g, 2);
  }
  EXPECT_EQ(g.backlinks_calls, 2);
}

}  // namespace
}  // namespace nilvo
