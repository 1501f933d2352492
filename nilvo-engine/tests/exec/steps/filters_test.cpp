// The node test of a step and the candidate filters over child and reference lists.

#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/tests/exec/steps/filters_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::any_name;
using testing::CountingSource;
using testing::literal_name;
using testing::plain_step;

// A table with two rows and an empty table, none of them carrying traits.
struct TraitlessTables {
  CountingSource source;
  TraitlessTables() {
    source.add(1, 0, "table").add(2, 1, "row").add(3, 1, "row").add(4, 0, "table");
  }
};

TEST(NodeTest, TraitGroupsOnNodesWithoutTraits) {
  TraitlessTables f;
  struct Case {
    TraitFilter groups;
    bool passes;
  };
  const std::vector<Case> cases = {
      {{{"*"}}, false},
      {{{"!*"}}, true},
      {{{"a", "!b"}}, true},
      {{{"a", "*"}}, false},
      {{{"x"}}, false},
      {{{"!x"}}, true},
      {{{"x", "!y"}}, true},
      {{{}}, false},              // a group without words
      {{{"!"}}, true},            // lacks the trait ""
      {{{""}}, false},            // has the trait ""
      {{{"!x"}, {"y"}}, false},   // the second group fails
      {{{"!x"}, {"!*", "y"}}, true},
      {{}, true},                 // no groups at all
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PlainStep step = plain_step(any_name(), cases[i].groups);
    for (NodeId node : {1, 2, 4}) {
      EXPECT_EQ(node_passes_step_test(f.source, node, step), cases[i].passes) << "case " << i << " node " << node;
    }
  }
}

TEST(NodeTest, TraitWordsOnNodesWithTraits) {
  CountingSource source;
  source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c");
  source.at(1).traits = {""};
  source.at(2).traits = {"block", "heading"};
  source.at(3).traits = {"block"};
  struct Case {
    TraitFilter groups;
    std::vector<bool> passes;  // nodes 1, 2, 3
  };
  const std::vector<Case> cases = {
      {{{"!"}}, {false, true, true}},
      {{{""}}, {true, false, false}},
      {{{"*"}}, {true, true, true}},
      {{{"!*"}}, {false, false, false}},
      {{{"block"}, {"heading"}}, {false, true, false}},
      {{{"!heading"}}, {true, false, true}},
      {{{"bl*"}}, {false, false, false}},  // "*" inside a word is an ordinary character
      {{{"heading", ""}}, {true, true, false}},  // one group: either word
      {{{"heading"}, {""}}, {false, false, false}},  // two groups: both words
      {{{}}, {false, false, false}},  // a group without words
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PlainStep step = plain_step(any_name(), cases[i].groups);
    for (NodeId node : {1, 2, 3}) {
      EXPECT_EQ(node_passes_step_test(source, node, step), cases[i].passes[node - 1])
          << "case " << i << " node " << node;
    }
  }
}

TEST(NodeTest, ChildlessWithWildcardKeepsExactlyTheLeaves) {
  TraitlessTables f;
  std::vector<NodeId> candidates = {1, 2, 3, 4};
  retain_named_child_candidates(f.source, plain_step(any_name(), {}, true), candidates);
  EXPECT_EQ(candidates, (std::vector<NodeId>{2, 3, 4}));  // rows and the empty table; not the table with rows
}

TEST(NodeTest, StagesAskTheSourceOnlyWhenTheEarlierPassed) {
  CountingSource source;
  source.add(1, 0, "x").add(2, 1, "y");
  source.at(1).traits = {"t"};

  // A refused name: neither traits nor children.
  EXPECT_FALSE(node_passes_step_test(source, 1, plain_step(literal_name("y"), {{"*"}, {"t"}}, true)));
  EXPECT_EQ(source.name_is_calls, 1);
  EXPECT_EQ(source.trait_lookups(), 0);
  EXPECT_EQ(source.children_calls, 0);

  // A refused trait group: no children.
  source.reset_counts();
  EXPECT_FALSE(node_passes_step_test(source, 1, plain_step(literal_name("x"), {{"u"}}, true)));
  EXPECT_EQ(source.children_calls, 0);

  // Without the childless flag children are never asked; the trait list once per node.
  source.reset_counts();
  EXPECT_TRUE(node_passes_step_test(source, 1, plain_step(any_name(), {{"*"}, {"!*", "t"}})));
  EXPECT_EQ(source.traits_calls, 1);
  EXPECT_EQ(source.children_calls, 0);

  // With it, once; the node has a child and fails.
  source.reset_counts();
  EXPECT_FALSE(node_passes_step_test(source, 1, plain_step(any_name(), {}, true)));
  EXPECT_EQ(source.children_calls, 1);
  EXPECT_EQ(source.trait_lookups(), 0);
}

TEST(NodeTest, HeldChildrenAnswerTheChildlessFlag) {
  CountingSource source;
  source.add(1, 0, "x").add(2, 1, "y");
  const PlainStep leaf = plain_step(any_name(), {}, true);
  const std::vector<NodeId> none;
  const std::vector<NodeId> some = {2};
  EXPECT_TRUE(node_passes_step_test(source, 1, leaf, none));
  EXPECT_FALSE(node_passes_step_test(source, 1, leaf, some));
  EXPECT_FALSE(node_passes_step_test(source, 1, plain_step(literal_name("z"), {}, true), none));
  EXPECT_EQ(source.children_calls, 0);
}

// Nodes 1..6 named n1..n6; the odd ones carry "odd", node 6 has a child.
struct Candidates {
  CountingSource source;
  Candidates() {
    for (NodeId id = 1; id <= 6; ++id) {
      source.add(id, 0, "n" + std::to_string(id));
      if (id % 2 == 1) source.at(id).traits = {"odd"};
    }
    source.add(7, 6, "n7");
  }
};

TEST(CandidateFilters, ChildCandidatesKeepOrderAndDepths) {
  Candidates f;
  const PlainStep odd = plain_step(any_name(), {{"odd"}});
  std::vector<NodeId> ids = {5, 2, 3, 1, 4};
  retain_child_candidates(f.source, odd, ids);
  EXPECT_EQ(ids, (std::vector<NodeId>{5, 3, 1}));

  std::vector<DepthPair> pairs = {{5, 3}, {2, 1}, {1, 2}};
  retain_child_candidates(f.source, odd, pairs);
  EXPECT_EQ(pairs, (std::vector<DepthPair>{{5, 3}, {1, 2}}));

  // The lookup by name is trusted: no name test here, the whole test in the named form.
  f.source.reset_counts();
  const PlainStep named = plain_step(literal_name("n4"), {{"!odd"}});
  std::vector<NodeId> trusted = {2, 4, 6};
  retain_child_candidates(f.source, named, trusted);
  EXPECT_EQ(trusted, (std::vector<NodeId>{2, 4, 6}));
  EXPECT_EQ(f.source.name_is_calls, 0);
  std::vector<NodeId> tested = {2, 4, 6, 5};
  retain_named_child_candidates(f.source, named, tested);
  EXPECT_EQ(tested, (std::vector<NodeId>{4}));

  std::vector<DepthPair> leaves = {{6, 1}, {7, 2}, {2, 1}};
  retain_named_child_candidates(f.source, plain_step(any_name(), {}, true), leaves);
  EXPECT_EQ(leaves, (std::vector<DepthPair>{{7, 2}, {2, 1}}));

  // No groups and no flag keep everything, asking nothing.
  f.source.reset_counts();
  std::vector<NodeId> all = {6, 1, 2};
  retain_named_child_candidates(f.source, plain_step(any_name()), all);
  EXPECT_EQ(all, (std::vector<NodeId>{6, 1, 2}));
  EXPECT_EQ(f.source.trait_lookups() + f.source.children_calls, 0);
}

TEST(CandidateFilters, ReferencePairsAreTestedByTheirTargets) {
  Candidates f;
  // Labels are no node names: a literal name test is the label matcher's business, not this filter's.
  const PlainStep odd = plain_step(literal_name("nothing"), {{"odd"}});
  std::vector<Link> pairs = {{"a", 2}, {"b", 3}, {"c", 4}, {"d", 5}, {"e", 3}};
  retain_reference_pairs(f.source, odd, pairs);
  EXPECT_EQ(pairs, (std::vector<Link>{{"b", 3}, {"d", 5}, {"e", 3}}));
  EXPECT_EQ(f.source.name_is_calls, 0);

  std::vector<NodeId> out = {9};
  append_reference_targets(pairs, out);
  EXPECT_EQ(out, (std::vector<NodeId>{9, 3, 5, 3}));
}

TEST(CandidateFilters, BothDirectionsPutOutgoingFirst) {
  Candidates f;
  const PlainStep odd = plain_step(any_name(), {{"odd"}});
  const std::vector<Link> outgoing = {{"x", 2}, {"y", 3}, {"z", 1}};
  const std::vector<Link> incoming = {{"y", 3}, {"w", 4}, {"v", 5}};

  std::vector<DirectedLink> both = collect_directed_references(f.source, odd, outgoing, incoming);
  EXPECT_EQ(both, (std::vector<DirectedLink>{{"y", 3, true}, {"z", 1, true}, {"y", 3, false}, {"v", 5, false}}));
  std::vector<NodeId> out;
  append_reference_targets(both, out);
  EXPECT_EQ(out, (std::vector<NodeId>{3, 1, 3, 5}));

  // The cursor pulls one survivor at a time and stays exhausted.
  DirectedLinkCursor cursor{incoming, false};
  EXPECT_EQ(next_directed_reference(cursor, f.source, odd), (DirectedLink{"y", 3, false}));
  EXPECT_EQ(cursor.next, 1u);
  EXPECT_EQ(next_directed_reference(cursor, f.source, odd), (DirectedLink{"v", 5, false}));
  EXPECT_EQ(next_directed_reference(cursor, f.source, odd), std::nullopt);
  EXPECT_EQ(next_directed_reference(cursor, f.source, odd), std::nullopt);
}

}  // namespace
}  // namespace nilvo
