/*
 * Checks which edge leads to a step's candidate and whether the step's conditions admit that
 * candidate. A test pairs a context node with a step in a StepCandidateTest, then passes
 * candidates to candidate_edge or test_step_candidate. Fields such as the ancestor map and the run
 * of conditions are filled in between, since the later calls read them. Edges are compared as
 * text, while the source's log of property reads shows which nodes the conditions looked at and in
 * what order.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/steps/hop_source.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::condition_of;
using nilvo::testing::edge_text;
using nilvo::testing::GraphSource;
using nilvo::testing::named_condition;
using nilvo::testing::parse_text;

// A source that labels "href" references as an HTML page does: by the
// element's "rel" attribute, trimmed, when that leaves text.
class PageSource : public GraphSource {
 public:
  // Holds the raw attribute text, untrimmed. A node with no entry and a node whose text is all
  // white space both end up without a label.
  std::map<NodeId, std::string> rel;

  std::optional<std::string> reference_label_of(NodeId node, std::string_view property) const override {
    // Counted before the early returns, so a question that gets no label counts too. This override
    // does not consult the base's reference_labels.
    ++reference_label_calls;
    if (property != "href") return std::nullopt;
    auto it = rel.find(node);
    if (it == rel.end()) return std::nullopt;
    // A view into the map's string, so the text is copied on return. " next " gives "next"; " \t "
    // trims to nothing and gives no label, so an empty label is never returned.
    const std::string_view trimmed = trim_white_space(it->second);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }
};

// The wildcard name test leaves the axis as the one thing that differs between steps built here.
PlainStep step_of(AxisKind kind) {
  PlainStep step;
  step.axis = Axis(kind);
  step.test = NameTest{NameTestAny{}};
  return step;
}

// The hop written after "/a", as the parser builds it.
PlainStep parsed_hop(const std::string& text) {
  std::optional<Query> query = parse_text("/a" + text);
  // Text that does not parse yields a default step without failing here; the mismatch then has to
  // show in the caller's expectations.
  if (!query) return PlainStep{};
  // Step 0 is "a" and step 1 is the hop. Moving it out is fine because the query is local and dies
  // here.
  return std::move(std::get<PlainStep>(query->branches.at(0).steps.at(1).node));
}

// 0 / 1 / 2 / 3; 1 also holds 4.
GraphSource four_nodes() {
  GraphSource g;
  // The order of the calls sets the order of the children: 2 comes before 4 under 1, which makes 4
  // the following sibling of 2.
  g.add(1, 0, "a").add(2, 1, "b").add(3, 2, "c").add(4, 1, "d");
  return g;
}

TEST(CandidateEdge, ByRoleForNodesAndDepthPairs) {
  GraphSource g = four_nodes();
  // Maps each ancestor of 3 to the node just below it on the climb: 2 to 3, 1 to 2, 0 to 1. That
  // is how candidate 1 gets an edge from 2.
  const AncestorMap below = ancestor_map_of(g, 3);
  struct Case {
    AxisKind kind;
    NodeId context;
    NodeId candidate;
    const char* want;
  };
  const Case cases[] = {
      {AxisKind::Children, 1, 2, "([child], 1, 2)"},
      {AxisKind::Descendants, 1, 3, "([child], 2, 3)"},  // from its own parent
      {AxisKind::WholeArbor, 0, 0, "([child], 0, 0)"},   // the root: the context
      {AxisKind::WholeArbor, 1, 1, "([child], 0, 1)"},   // the context itself: its own parent
      {AxisKind::Parent, 2, 1, "([parent], 2, 1)"},
      {AxisKind::Ancestors, 3, 1, "([parent], 2, 1)"},  // the grandparent: from the parent
      {AxisKind::Ancestors, 3, 2, "([parent], 3, 2)"},
      {AxisKind::Ancestors, 3, 9, "([parent], 3, 9)"},  // not in the map: the context
      {AxisKind::NextSibling, 2, 4, "([next], 2, 4)"},
      {AxisKind::FollowingSiblings, 2, 4, "([next], 2, 4)"},
      {AxisKind::PrevSibling, 4, 2, "([prev], 4, 2)"},
      {AxisKind::PrecedingSiblings, 4, 2, "([prev], 4, 2)"},
  };
  const PlainStep none;
  for (const Case& c : cases) {
    const PlainStep step = step_of(c.kind);
    StepCandidateTest test = step_candidate_test(g, c.context, step, EvalEnv{}, {}, {});
    // The map was climbed from 3, so the Ancestors cases all use 3 as their context; another
    // context would need a map of its own.
    test.ancestors = &below;
    EXPECT_EQ(edge_text(candidate_edge(test, c.candidate)), c.want) << axis_text(c.kind) << " " << c.candidate;
  }
  // The driver's child walk starts a parentless candidate's edge at itself.
  const StepCandidateTest walk = child_walk_test(g, 0, EvalEnv{});
  EXPECT_EQ(edge_text(candidate_edge(walk, 0)), "([child], 0, 0)");
  // The walk was set up at 0, yet the edge starts at 2, the candidate's own parent.
  EXPECT_EQ(edge_text(candidate_edge(walk, 3)), "([child], 2, 3)");
}

TEST(CandidateEdge, ReferenceFormsKeepTheirDirection) {
  // The graph stays without references: labels and end nodes come from the candidate that is
  // passed in.
  GraphSource g;
  const PlainStep out = step_of(AxisKind::LinksOut);
  const PlainStep in = step_of(AxisKind::LinksIn);
  const PlainStep both = step_of(AxisKind::LinksBoth);
  EXPECT_EQ(edge_text(candidate_edge(step_candidate_test(g, 1, out, {}, {}, {}), Link{"knows", 2})), "(knows, 1, 2)");
  EXPECT_EQ(edge_text(candidate_edge(step_candidate_test(g, 1, in, {}, {}, {}), Link{"likes", 3})), "(likes, 3, 1)");
  const StepCandidateTest either = step_candidate_test(g, 1, both, {}, {}, {});
  // The flag gives the direction: true runs from the context to the candidate, false from the
  // candidate to the context.
  EXPECT_EQ(edge_text(candidate_edge(either, DirectedLink{"knows", 2, true})), "(knows, 1, 2)");
  EXPECT_EQ(edge_text(candidate_edge(either, DirectedLink{"likes", 3, false})), "(likes, 3, 1)");
}

TEST(CandidateEdge, ResolutionsAreLabelledByTheSourceOrTheProperty) {
  // 5 and 6 hold "href" references; 5's rel is " next ", 6's is blank, 7 has none.
  PageSource page;
  page.rel[5] = " next ";
  page.rel[6] = " \t ";
  // "-->" takes the property from the context node, so 5 and 7 must name one. Node 6 names none
  // and is reached through forms that carry "href" themselves.
  page.at(5).reference_property = "href";
  page.at(7).reference_property = "href";
  const PlainStep resolve = step_of(AxisKind::Resolve);  // "-->": the context's own property
  EXPECT_EQ(edge_text(candidate_edge(step_candidate_test(page, 5, resolve, {}, {}, {}), 9)), "(next, 5, 9)");
  EXPECT_EQ(edge_text(candidate_edge(step_candidate_test(page, 7, resolve, {}, {}, {}), 9)), "(href, 7, 9)");
  const PlainStep named = parsed_hop("::href-->");
  EXPECT_EQ(edge_text(candidate_edge(step_candidate_test(page, 6, named, {}, {}, {}), 9)), "(href, 6, 9)");
  EXPECT_EQ(edge_text(candidate_edge(step_candidate_test(page, 5, named, {}, {}, {}), 9)), "(next, 5, 9)");

  // "<--": the referring candidate's label through its property; the edge points at the context.
  const PlainStep reverse = step_of(AxisKind::ReverseResolve);
  const StepCandidateTest back = step_candidate_test(page, 9, reverse, {}, {}, {});
  EXPECT_EQ(edge_text(candidate_edge(back, ReferringPair{5, "href"})), "(next, 5, 9)");
  EXPECT_EQ(edge_text(candidate_edge(back, ReferringPair{6, "href"})), "(href, 6, 9)");
  // The pair's property decides, not the node's own "href": the source has no label for "src", so
  // the property name stands in.
  EXPECT_EQ(edge_text(candidate_edge(back, ReferringPair{7, "src"})), "(src, 7, 9)");

  const PlainStep match = parsed_hop("::a=>(/scope/*::b)");
  // A value match is labelled with both property names joined by "=", here "a" and "b".
  EXPECT_EQ(edge_text(candidate_edge(step_candidate_test(page, 1, match, {}, {}, {}), 2)), "(a=b, 1, 2)");
}

TEST(ConditionRunTest, ThePredicatesSeeTheCandidatesEdgeInAScopeOfTheirOwn) {
  GraphSource g = four_nodes();
  OperandScope enclosing;
  const std::vector<Mark> marks = {Mark{"m", 1}};
  std::vector<Register> registers(1);
  registers[0].name = "r";
  JoinState state;
  std::vector<Predicate> run;
  run.push_back(named_condition("p"));
  run.push_back(named_condition("q"));
  // Pointers into run, taken once it is complete; a later push_back could move the predicates and
  // leave them dangling.
  const std::vector<const Predicate*> conditions = {&run[0], &run[1]};

  const PlainStep step = step_of(AxisKind::Descendants);
  StepCandidateTest test = step_candidate_test(g, 1, step, EvalEnv{&state, {}, &enclosing}, marks, registers);
  test.run = conditions;
  EXPECT_TRUE(test_step_candidate(test, DepthPair{3, 2}));
  // Without a rule each property reads as true, so the first condition holds and the second is
  // asked as well.
  EXPECT_EQ(g.reads, (std::vector<std::string>{"p@3", "q@3"}));

  // Kept in a named variable because the scope stores its address, so the edge has to outlive the
  // scope.
  const PathEdge edge = candidate_edge(test, NodeId{3});
  EXPECT_EQ(edge_text(edge), "([child], 2, 3)");
  const OperandScope scope = condition_scope(test, edge);
  EXPECT_EQ(scope.edge_label, &edge);
  EXPECT_FALSE(scope.ordinal);
  EXPECT_FALSE(scope.is_capsa_scope);
  EXPECT_EQ(scope.node, 0u);
  // Comparing data pointers shows that the scope views the caller's marks and registers instead of
  // copying them.
  EXPECT_EQ(scope.marks.data(), marks.data());
  EXPECT_EQ(scope.registers.data(), registers.data());
  EXPECT_EQ(scope.outer, &enclosing);
  EXPECT_TRUE(scope.bound_nodes.empty() && scope.edges.empty() && scope.numbered_captures.empty() &&
              scope.named_captures.empty());
  EXPECT_EQ(scope.stage_members, nullptr);
  EXPECT_EQ(scope.topic, nullptr);
  EXPECT_EQ(scope.peers, nullptr);

  // The engine's conditions read that scope: a path from the mark reads the
  // mark's node, not the candidate.
  g.reads.clear();
  std::vector<Predicate> from_mark;
  from_mark.push_back(condition_of("$$.m::p"));
  const std::vector<const Predicate*> mark_run = {&from_mark[0]};
  test.run = mark_run;
  EXPECT_TRUE(test_step_candidate(test, DepthPair{3, 2}));
  EXPECT_EQ(g.reads, (std::vector<std::string>{"p@1"}));

  // A reference candidate is tested at its node.
  g.reads.clear();
  const PlainStep in = step_of(AxisKind::LinksIn);
  StepCandidateTest incoming = step_candidate_test(g, 1, in, EvalEnv{&state, {}, &enclosing}, {}, {});
  incoming.run = conditions;
  EXPECT_TRUE(test_step_candidate(incoming, Link{"likes", 3}));
  EXPECT_EQ(g.reads, (std::vector<std::string>{"p@3", "q@3"}));
  EXPECT_EQ(edge_text(candidate_edge(incoming, Link{"likes", 3})), "(likes, 3, 1)");
}

TEST(ConditionRunTest, ABindingInForceIsEvaluatedInOrderAndTheMemoLeftAlone) {
  // Each condition reads its candidate and the bound node: "::c && $$1::c".
  GraphSource g = four_nodes();
  // Makes "p" false at any node and the other properties true, so the first condition fails.
  g.rule = [](const std::string& c, NodeId) { return c != "p"; };
  JoinState state;
  // Nodes 11 and 12 are not in the graph; the source still answers their properties, as it goes by
  // the rule alone.
  state.joined_results = {{11, 12}};
  std::vector<Predicate> run;
  run.push_back(condition_of("::p && $$1::p"));
  run.push_back(condition_of("::q && $$1::q"));
  const std::vector<const Predicate*> conditions = {&run[0], &run[1]};
  const PlainStep step = step_of(AxisKind::Children);

  // Bound: only the first predicate is asked, under the binding in force.
  const std::vector<BoundNode> bound = {{true, 12}};
  // The binding names 12, not the first joined result, so a read at 12 proves that the binding was
  // used and no search was made.
  StepCandidateTest test = step_candidate_test(g, 1, step, EvalEnv{&state, bound, nullptr}, {}, {});
  test.run = conditions;
  EXPECT_FALSE(test_step_candidate(test, NodeId{2}));
  // "p@2" is false, so "&&" stops before "p@12" and the second condition is not reached.
  EXPECT_EQ(g.reads, (std::vector<std::string>{"p@2"}));
  g.rule = nullptr;
  g.reads.clear();
  EXPECT_TRUE(test_step_candidate(test, NodeId{2}));
  EXPECT_EQ(g.reads, (std::vector<std::string>{"p@2", "p@12", "q@2", "q@12"}));
  // Nothing is recorded under a binding already in force, even though the candidate passed.
  EXPECT_TRUE(state.first_bindings.empty());

  // Not bound: the join search tries the positions and records the first that holds.
  g.reads.clear();
  test.env.bound = {};
  EXPECT_TRUE(test_step_candidate(test, NodeId{2}));
  // Position 11 satisfies both conditions, so 12 is never tried.
  EXPECT_EQ(g.reads, (std::vector<std::string>{"p@2", "p@11", "q@2", "q@11"}));
  const auto binding = recorded_binding(state, 2);
  // Must stop the test on failure, as the next line dereferences the optional.
  ASSERT_TRUE(binding);
  EXPECT_EQ(*binding, (std::vector<BoundNode>{{true, 11}}));
}

}  // namespace
}  // namespace nilvo
