/*
 * Checks how the bracketed parts of a step narrow its candidates, in three layers. The lowest
 * picks elements by position alone, with 1 as the first and -1 as the last. Above it, parts run in
 * written order over a list, so a position counts what the earlier parts left. The last test hands
 * a whole hop, with its own predicates, to the filter for a node list. Order and number of
 * condition evaluations are checked through the source's read log as well as the surviving
 * candidates, because two evaluation orders can give the same result.
 */
#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/tests/exec/steps/hop_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::GraphSource;
using nilvo::testing::named_condition;

constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();

StepFilter index_part(std::int64_t n) { return StepFilter{StepFilterIndex{n}}; }
// Both ends are inclusive, and a missing end leaves that side open.
StepFilter range_part(std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
  return StepFilter{StepFilterRange{from, to}};
}
// The condition's name is what the read log shows before the "@", so each test can tell which
// predicate ran.
StepFilter condition_part(std::string name) { return StepFilter{StepFilterExpr{named_condition(std::move(name))}}; }

// A part that is neither a predicate nor a position. The syntax tree writes
// none, so it is made the one way a part can hold no kind at all.
StepFilter other_part() {
  // The conversion to the predicate alternative throws, so emplace fails after the old index has
  // been given up and before a new value exists.
  struct Refuses {
    operator StepFilterExpr() const { throw std::runtime_error("no kind"); }  // NOLINT: the conversion refuses
  };
  StepFilter part = index_part(1);
  try {
    part.node.emplace<StepFilterExpr>(Refuses{});
  } catch (const std::runtime_error&) {
  }
  // The standard permits a variant to be left valueless here but does not require it, so this
  // confirms that the part really holds no kind before a test relies on it.
  EXPECT_TRUE(part.node.valueless_by_exception());
  return part;
}

std::vector<NodeId> five() { return {1, 2, 3, 4, 5}; }

// A negative position n on five elements means 5 + 1 + n: -5 is 1, the first element, while -6 is
// 0 and selects nothing. Single positions outside 1 to 5 give an empty list, but range ends are
// cut to the list, so 0..2 and -99..2 both keep 1 and 2, and 3..99 keeps 3 to 5. A range whose
// start lies after its end is empty. A predicate is no position, so the list passes through
// unchanged.
TEST(SelectByPosition, OnFiveElements) {
  struct Case {
    StepFilter part;
    std::vector<NodeId> want;
    const char* what;
  };
  Case cases[] = {
      {index_part(1), {1}, "1"},
      {index_part(5), {5}, "5"},
      {index_part(6), {}, "6"},
      {index_part(0), {}, "0"},
      {index_part(-1), {5}, "-1"},
      {index_part(-5), {1}, "-5"},
      {index_part(-6), {}, "-6"},
      {range_part(2, 4), {2, 3, 4}, "2..4"},
      {range_part(std::nullopt, 3), {1, 2, 3}, "..3"},
      {range_part(4, std::nullopt), {4, 5}, "4.."},
      {range_part(0, 2), {1, 2}, "0..2"},
      {range_part(std::nullopt, 0), {}, "..0"},
      {range_part(-2, std::nullopt), {4, 5}, "-2.."},
      {range_part(std::nullopt, -2), {1, 2, 3, 4}, "..-2"},
      {range_part(4, 2), {}, "4..2"},
      {range_part(3, 99), {3, 4, 5}, "3..99"},
      {range_part(-99, 2), {1, 2}, "-99..2"},
      // Extremes of the signed positions: no sum may overflow.
      {index_part(min64), {}, "min"},
      {index_part(max64), {}, "max"},
      {range_part(min64, max64), {1, 2, 3, 4, 5}, "min..max"},
      {range_part(max64, min64), {}, "max..min"},
      {range_part(min64, min64), {}, "min..min"},
      {range_part(-5, -5), {1}, "-5..-5"},
      {range_part(-6, -6), {}, "-6..-6"},
      {range_part(std::nullopt, std::nullopt), {1, 2, 3, 4, 5}, ".."},
      {condition_part("a"), {1, 2, 3, 4, 5}, "a predicate"},
  };
  for (const Case& c : cases) EXPECT_EQ(select_by_position(five(), c.part), c.want) << c.what;
  // The same parts on an empty list must give an empty list, including -1 and the fully open
  // range, where there is no first or last element to take.
  for (const Case& c : cases) EXPECT_TRUE(select_by_position(std::vector<NodeId>{}, c.part).empty()) << c.what;
}

// Position selection works on any of the candidate forms and must return the element whole, with
// its label, depth or direction, not just its node.
TEST(SelectByPosition, EveryFormCarriesItsWholeElement) {
  const std::vector<DepthPair> pairs = {{1, 1}, {2, 2}, {3, 2}};
  EXPECT_EQ(select_by_position(pairs, index_part(-1)), (std::vector<DepthPair>{{3, 2}}));
  const std::vector<Link> links = {{"a", 1}, {"b", 2}, {"c", 3}};
  EXPECT_EQ(select_by_position(links, range_part(2, std::nullopt)), (std::vector<Link>{{"b", 2}, {"c", 3}}));
  const std::vector<DirectedLink> directed = {{"a", 1, true}, {"b", 1, false}};
  EXPECT_EQ(select_by_position(directed, index_part(2)), (std::vector<DirectedLink>{{"b", 1, false}}));
  const std::vector<ReferringPair> referring = {{1, "href"}, {2, "src"}};
  // On two elements -2 is position 1, so the range ends at the first pair.
  EXPECT_EQ(select_by_position(referring, range_part(std::nullopt, -2)), (std::vector<ReferringPair>{{1, "href"}}));
}

// The conditions are the engine's: "::name" holds where the source's rule says
// so, and each evaluation shows as the read "name@node".
struct Parts {
  GraphSource source;
  PlainStep step;

  // The test accepts any name, so only the parts under test can drop a candidate. The step's own
  // predicate list stays empty, since the parts are handed over separately.
  explicit Parts(AxisKind kind = AxisKind::Children) {
    step.axis = Axis(kind);
    step.test = NameTest{NameTestAny{}};
  }
  // Node 100 is the context the candidates are reached from, kept apart from the candidate ids
  // used below.
  StepCandidateTest test() { return step_candidate_test(source, 100, step, EvalEnv{}, {}, {}); }
};

// The read log prints the numbers, so "a@1" is a read at x.
constexpr NodeId x = 1, y = 2, z = 3;

TEST(ApplyStepParts, PositionsCountWhatThePartsBeforeThemLeft) {
  // Only y and z satisfy a.
  const auto a_holds = [](const std::string& c, NodeId node) { return c != "a" || node != x; };
  {
    Parts p;
    p.source.rule = a_holds;
    std::vector<StepFilter> parts;
    parts.push_back(condition_part("a"));
    parts.push_back(index_part(1));
    std::vector<NodeId> list = {x, y, z};
    apply_step_parts(list, parts, p.test());
    // The condition leaves y and z, and position 1 then takes y. Counting in the original list
    // would have taken x.
    EXPECT_EQ(list, (std::vector<NodeId>{y}));
  }
  for (const bool x_holds : {true, false}) {
    Parts p;
    if (!x_holds) p.source.rule = a_holds;
    std::vector<StepFilter> parts;
    parts.push_back(index_part(1));
    parts.push_back(condition_part("a"));
    std::vector<NodeId> list = {x, y, z};
    apply_step_parts(list, parts, p.test());
    // Position 1 comes first here and leaves x alone. If x then fails the condition, the list is
    // empty, although y and z would satisfy it.
    EXPECT_EQ(list, x_holds ? std::vector<NodeId>{x} : std::vector<NodeId>{});
    EXPECT_EQ(p.source.reads, (std::vector<std::string>{"a@1"}));  // only x is tested
  }
}

TEST(ApplyStepParts, AnEmptiedListAsksNothingMore) {
  Parts p;
  std::vector<StepFilter> parts;
  // Position 4 of three elements empties the list, so the condition after it has nothing to be
  // evaluated on.
  parts.push_back(index_part(4));
  parts.push_back(condition_part("a"));
  std::vector<NodeId> list = {x, y, z};
  apply_step_parts(list, parts, p.test());
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(p.source.reads.empty());

  std::vector<StepFilter> last;
  last.push_back(index_part(-1));
  list = {x, y, z};
  apply_step_parts(list, last, p.test());
  EXPECT_EQ(list, (std::vector<NodeId>{z}));
}

// Either grouping keeps x and z, so only the read order tells them apart: one pass asks a then b
// for each node, while two passes ask a of all nodes before b of any.
TEST(ApplyStepParts, AdjacentPredicatesAreOnePassAndAnyOtherPartSplitsThem) {
  const auto b_fails_on_y = [](const std::string& c, NodeId node) { return !(c == "b" && node == y); };
  {
    Parts p;
    p.source.rule = b_fails_on_y;
    std::vector<StepFilter> parts;
    parts.push_back(condition_part("a"));
    parts.push_back(condition_part("b"));
    std::vector<NodeId> list = {x, y, z};
    apply_step_parts(list, parts, p.test());
    EXPECT_EQ(list, (std::vector<NodeId>{x, z}));
    EXPECT_EQ(p.source.reads, (std::vector<std::string>{"a@1", "b@1", "a@2", "b@2", "a@3", "b@3"}));
  }
  {
    Parts p;
    p.source.rule = b_fails_on_y;
    std::vector<StepFilter> parts;
    parts.push_back(condition_part("a"));
    // This part drops nothing, yet it ends the run of predicates, so b starts a second pass.
    parts.push_back(other_part());
    parts.push_back(condition_part("b"));
    std::vector<NodeId> list = {x, y, z};
    apply_step_parts(list, parts, p.test());
    EXPECT_EQ(list, (std::vector<NodeId>{x, z}));
    EXPECT_EQ(p.source.reads, (std::vector<std::string>{"a@1", "a@2", "a@3", "b@1", "b@2", "b@3"}));
  }
  // Without parts every candidate stays, repeats included.
  Parts p;
  std::vector<NodeId> list = {x, y, x};
  apply_step_parts(list, {}, p.test());
  EXPECT_EQ(list, (std::vector<NodeId>{x, y, x}));
  EXPECT_TRUE(p.source.reads.empty());
}

TEST(ApplyStepParts, ReferenceCandidatesAreTestedOneByOne) {
  // "--" from 100: an outgoing and an incoming reference to one node 7 stay two
  // candidates, the outgoing first, each tested on its own.
  Parts both(AxisKind::LinksBoth);
  std::vector<StepFilter> parts;
  parts.push_back(condition_part("a"));
  std::vector<DirectedLink> directed = {{"out", 7, true}, {"in", 7, false}};
  apply_step_parts(directed, parts, both.test());
  EXPECT_EQ(directed, (std::vector<DirectedLink>{{"out", 7, true}, {"in", 7, false}}));
  // The repeated read shows that an answer for node 7 is not reused for the second candidate.
  EXPECT_EQ(both.source.reads, (std::vector<std::string>{"a@7", "a@7"}));

  // Two references to one node with different labels are two candidates.
  Parts out(AxisKind::LinksOut);
  // Only the target node decides here, so the two links to 7 stay and the one to 8 goes.
  out.source.rule = [](const std::string&, NodeId node) { return node != 8; };
  std::vector<Link> links = {{"likes", 7}, {"knows", 7}, {"knows", 8}};
  apply_step_parts(links, parts, out.test());
  EXPECT_EQ(links, (std::vector<Link>{{"likes", 7}, {"knows", 7}}));
  EXPECT_EQ(out.source.reads, (std::vector<std::string>{"a@7", "a@7", "a@8"}));

  // "<--": the referring node is tested, the edge points at the context.
  Parts reverse(AxisKind::ReverseResolve);
  std::vector<StepFilter> then_second;
  then_second.push_back(condition_part("a"));
  then_second.push_back(index_part(2));
  std::vector<ReferringPair> referring = {{5, "href"}, {6, "src"}, {7, "href"}};
  apply_step_parts(referring, then_second, reverse.test());
  EXPECT_EQ(referring, (std::vector<ReferringPair>{{6, "src"}}));
  // The condition holds for all three pairs, and 7 is read even though position 2 keeps only the
  // pair of 6: the predicate pass ends before the position is applied.
  EXPECT_EQ(reverse.source.reads, (std::vector<std::string>{"a@5", "a@6", "a@7"}));
}

TEST(ApplyStepParts, DepthPairsKeepTheirDepths) {
  Parts p(AxisKind::Descendants);
  p.source.add(1, 100).add(2, 1);
  // Node 1 fails, but its child 2 stays and keeps depth 2. Depths are neither recounted nor used
  // to drop what lies below a failed node.
  p.source.rule = [](const std::string&, NodeId node) { return node != 1; };
  std::vector<StepFilter> parts;
  parts.push_back(condition_part("a"));
  std::vector<DepthPair> pairs = {{1, 1}, {2, 2}, {3, 1}};
  apply_step_parts(pairs, parts, p.test());
  EXPECT_EQ(pairs, (std::vector<DepthPair>{{2, 2}, {3, 1}}));
  EXPECT_EQ(p.source.reads, (std::vector<std::string>{"a@1", "a@2", "a@3"}));
}

TEST(FilterByHopPredicates, EachNodeTestedInOrderThenThePositions) {
  GraphSource source;
  source.add(1, 0).add(2, 1);
  source.rule = [](const std::string&, NodeId node) { return node != 2; };
  PlainStep hop;
  // The nodes come back in the order given, not sorted, and 0 is filtered like any other node.
  EXPECT_EQ(filter_by_hop_predicates(source, {2, 0}, hop, EvalEnv{}, {}, {}), (std::vector<NodeId>{2, 0}));
  EXPECT_TRUE(source.reads.empty());  // no predicates: nothing asked
  EXPECT_EQ(source.parent_calls, 0);

  hop.predicates.push_back(condition_part("a"));
  hop.predicates.push_back(index_part(1));
  // Node 2 fails the condition, which leaves 0 and 1, and position 1 takes 0. Had the position run
  // first, it would have taken 2 and the condition would have emptied the list.
  EXPECT_EQ(filter_by_hop_predicates(source, {2, 0, 1}, hop, EvalEnv{}, {}, {}), (std::vector<NodeId>{0}));
  EXPECT_EQ(source.reads, (std::vector<std::string>{"a@2", "a@0", "a@1"}));
}

}  // namespace
}  // namespace nilvo
