// A nested query folded into one value with its node sample and parts, and
// the evaluation driver's branches that it runs.

#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-engine/src/exec/operand/kinds.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Builds a node result: no capsa has a topic and value_result_flag keeps its default, which is
// what makes the fold count instead of collecting values.
EvalResult node_result(const Nodes& nodes) {
  EvalResult result;
  for (NodeId node : nodes) result.capsae.push_back(new_capsa(node, std::nullopt));
  return result;
}

// The node set is replaced after construction, so the sample and parts are exactly those given,
// and the anchor 0 adds nothing to them.
Capsa value_capsa(Value value, NodeSample sample, PartList parts = nullptr) {
  Capsa capsa = new_capsa(0, std::move(value));
  capsa.nodes = NodeSet{sample, std::move(parts)};
  return capsa;
}

class Folding : public ::testing::Test {
 protected:
  // The frame member is constructed before this body runs, so the ordinal is set inside the open
  // run. It is zero-based: 2 shows up as stage 3 in the samples below.
  Folding() { set_stage_ordinal(0, 2); }  // stage 3 runs
  RunFrameScope frame;
};

// The count and the sample are separate. Twelve nodes give the value 12, but the sample holds the
// first eight and reports the other 12 - 8 = 4 as further nodes.
TEST_F(Folding, NodeResultsCountTheirCapsae) {
  Nodes twelve;
  for (NodeId node = 100; node < 112; ++node) twelve.push_back(node);
  SampledValue folded = fold_query_result(node_result(twelve));
  EXPECT_EQ(shown(folded.value), "i:12");
  EXPECT_EQ(folded.nodes.sample,
            sample_of({{100, 3}, {101, 3}, {102, 3}, {103, 3}, {104, 3}, {105, 3}, {106, 3}, {107, 3}}, 4));

  // A node held twice counts twice, but is sampled once and not counted again.
  folded = fold_query_result(node_result({7, 7}));
  EXPECT_EQ(shown(folded.value), "i:2");
  EXPECT_EQ(folded.nodes.sample, sample_of({{7, 3}}));

  folded = fold_query_result(node_result({}));
  EXPECT_EQ(shown(folded.value), "i:0");
  EXPECT_TRUE(folded.nodes.sample.empty());
}

// The flag makes an empty result fold to Null, where an empty node result folds to 0. One value
// stays itself and is not wrapped in a list; from two on the values become a List.
TEST_F(Folding, ValueResultsFoldIntoOneValue) {
  EvalResult none;
  none.value_result_flag = true;
  SampledValue folded = fold_query_result(std::move(none));
  EXPECT_TRUE(folded.value.is_null());
  EXPECT_TRUE(folded.nodes.sample.empty());
  EXPECT_TRUE(folded.nodes.parts == nullptr || folded.nodes.parts->empty());

  // One item is handed over whole, its parts list the very same.
  const PartList parts = std::make_shared<const std::vector<NodePart>>(
      std::vector<NodePart>{NodePart{"x", NodeSet{sample_of({{5, 1}}), nullptr}}});
  EvalResult one;
  one.value_result_flag = true;
  one.capsae.push_back(value_capsa(Value::text("only"), sample_of({{1, 1}, {2, 1}}, 6), parts));
  folded = fold_query_result(std::move(one));
  EXPECT_EQ(shown(folded.value), "t:only");
  EXPECT_EQ(folded.nodes.sample, sample_of({{1, 1}, {2, 1}}, 6));
  // The pointers are compared, not the contents: the single item's part list is shared, not
  // rebuilt.
  EXPECT_EQ(folded.nodes.parts.get(), parts.get());

  // Two give a List, the union of their samples (with both counts) and a part per item.
  EvalResult two;
  two.value_result_flag = true;
  two.capsae.push_back(value_capsa(Value::integer(1), sample_of({{1, 1}, {2, 1}}, 3), parts));
  two.capsae.push_back(value_capsa(Value::integer(2), sample_of({{2, 1}, {3, 2}}, 4)));
  folded = fold_query_result(std::move(two));
  EXPECT_EQ(shown(folded.value), "[i:1 i:2]");
  // Node 2 is in both samples but is kept once, at its first place. The further counts are added:
  // 3 + 4 = 7.
  EXPECT_EQ(folded.nodes.sample, sample_of({{1, 1}, {2, 1}, {3, 2}}, 7));
  ASSERT_NE(folded.nodes.parts, nullptr);
  ASSERT_EQ(folded.nodes.parts->size(), 2u);
  EXPECT_EQ((*folded.nodes.parts)[0].name, "0");
  EXPECT_EQ((*folded.nodes.parts)[0].nodes.sample, sample_of({{1, 1}, {2, 1}}, 3));
  // Each part keeps its item's own sample and nested parts, so the merged sample above does not
  // lose which item a node came from.
  EXPECT_EQ((*folded.nodes.parts)[0].nodes.parts.get(), parts.get());
  EXPECT_EQ((*folded.nodes.parts)[1].name, "1");
  EXPECT_EQ((*folded.nodes.parts)[1].nodes.sample, sample_of({{2, 1}, {3, 2}}, 4));
}

// Ten distinct nodes overflow the sample of eight, which leaves two further nodes. Adding
// 4294967294 would make 4294967296, one more than 32 bits can hold, so the count stops at
// 4294967295 and does not wrap to 0.
TEST_F(Folding, TheUnionSampleStaysBoundedAndItsCountSaturates) {
  EvalResult many;
  many.value_result_flag = true;
  for (NodeId node = 1; node <= 10; ++node) {
    many.capsae.push_back(value_capsa(Value::integer(static_cast<std::int64_t>(node)), sample_of({{node, 1}})));
  }
  many.capsae.push_back(value_capsa(Value(), sample_of({}, 4294967294u)));
  const SampledValue folded = fold_query_result(std::move(many));
  EXPECT_EQ(folded.nodes.sample.refs().size(), NodeSample::capacity);
  EXPECT_EQ(folded.nodes.sample.further(), 4294967295u);
  // The bound applies to the sample only. All eleven items keep a part, and the names count from
  // zero, so the last one is "10".
  EXPECT_EQ(folded.nodes.parts->size(), 11u);
  EXPECT_EQ(folded.nodes.parts->back().name, "10");
}

// Parses query texts and folds them through eval_subcontext. The calls made by one test share the
// source and the join state.
class NestedQueries : public ::testing::Test {
 protected:
  NestedQueries() { add_kinds_tree(source); }

  // A text that does not parse gives a default SampledValue. The query is local and is gone on
  // return, so only the folded value leaves this helper.
  SampledValue nested(std::string_view text, NodeId at = 0, const OperandScope* scope = nullptr) {
    std::optional<Query> query = parse_text(text);
    if (!query) return {};
    return eval_subcontext(source, at, *query, EvalEnv{&state, {}, scope});
  }

  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

// The same three nodes give a count or a list, depending on whether the path ends in a projection.
// n2 has no usable "v" but still holds its place as null, so items and parts stay aligned with the
// nodes.
TEST_F(NestedQueries, ANestedPathCountsItsNodesOrListsItsValues) {
  SampledValue folded = nested("/a/*");
  EXPECT_EQ(shown(folded.value), "i:3");
  EXPECT_EQ(sampled_nodes(folded.nodes.sample), (Nodes{n1, n2, n3}));

  folded = nested("/a/*::v");
  EXPECT_EQ(shown(folded.value), "[i:1 null i:3]");
  EXPECT_EQ(sampled_nodes(folded.nodes.sample), (Nodes{n1, n2, n3}));
  ASSERT_NE(folded.nodes.parts, nullptr);
  ASSERT_EQ(folded.nodes.parts->size(), 3u);
  EXPECT_EQ(sampled_nodes((*folded.nodes.parts)[1].nodes.sample), Nodes{n2});

  // Nothing is reached in either case, yet the projecting path folds to Null and the plain one to
  // 0.
  folded = nested("/zzz::v");
  EXPECT_TRUE(folded.value.is_null());
  folded = nested("/zzz");
  EXPECT_EQ(shown(folded.value), "i:0");

  // A push in a path runs it too and keeps the value and the sample.
  std::optional<Query> query = parse_text("/n1");
  ASSERT_TRUE(query);
  ExprPushStep push;
  push.body = std::make_unique<Query>(std::move(*query));
  // The body starts at the node the push stands on: "/n1" is looked up below node_a. The default
  // environment carries no scope and no join state.
  const Register reg = push_register(source, push, node_a, nullptr, EvalEnv{});
  EXPECT_EQ(shown(reg.value), "i:1");
  EXPECT_EQ(sampled_nodes(reg.nodes.sample), Nodes{n1});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The second branch reaches n1, n2 and n3, but n3 has already come from the first. It keeps its
// first place and stays a node without a topic, so a result flagged as values can still hold a
// capsa that has none.
TEST_F(NestedQueries, BranchesGiveEachNodeOnceAtItsFirstArrival) {
  std::optional<Query> query = parse_text("/a/n3");
  ASSERT_TRUE(query);
  std::optional<Query> second = parse_text("/a/*::v");
  ASSERT_TRUE(second);
  // Only the branch is moved over, which leaves one query with two branches. The second query is
  // not used after this.
  query->branches.push_back(std::move(second->branches.front()));
  const EvalResult result = evaluate_query(*query, source, 0, state, nullptr);
  EXPECT_TRUE(result.value_result_flag);  // a branch projects
  ASSERT_EQ(result.capsae.size(), 3u);
  EXPECT_EQ(result.capsae[0].anchor, n3);
  EXPECT_FALSE(result.capsae[0].topic.has_value());  // the first arrival's: a node
  EXPECT_EQ(sampled_nodes(result.capsae[0].nodes.sample), Nodes{n3});
  EXPECT_EQ(result.capsae[1].anchor, n1);
  EXPECT_EQ(shown(*result.capsae[1].topic), "i:1");
  EXPECT_EQ(result.capsae[2].anchor, n2);
  EXPECT_EQ(shown(*result.capsae[2].topic), "null");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The mark on top is the last in the list, node_a, so "/n2" is looked up below it and not from the
// node 0 passed as the start. Both marks have the same name, so the position decides.
TEST_F(NestedQueries, TheOuterScopesMarksAnchorTheBranches) {
  std::optional<Query> query = parse_text("/n2");
  ASSERT_TRUE(query);
  query->branches.front().anchor = Anchor(AnchorKind::MarkTop);
  const std::vector<Mark> marks = {{std::string("m"), 0}, {std::string("m"), node_a}};
  OperandScope scope;
  // The marks are declared before the scope that is given them and stay alive through the
  // evaluation.
  scope.marks = marks;
  const EvalResult result = evaluate_query_in_scope(*query, source, 0, state, &scope);
  ASSERT_EQ(result.capsae.size(), 1u);
  EXPECT_EQ(result.capsae[0].anchor, n2);
  EXPECT_EQ(result.capsae[0].marks, marks);  // the capsa starts with the scope's marks

  // At top level there are no marks: nothing is reached.
  EXPECT_TRUE(evaluate_query(*query, source, 0, state, nullptr).capsae.empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Positions in the stage count from 1: n1 stands at 1 and fails "$ord > 1", while n2 and n3 stand
// at 2 and 3 and pass.
TEST_F(NestedQueries, StagesRunAndAJoinBindsEveryCapsa) {
  std::optional<Query> staged = parse_text("/a/* | [$ord > 1]");
  ASSERT_TRUE(staged);
  ASSERT_EQ(staged->pipeline.size(), 1u);
  const EvalResult result = evaluate_query(*staged, source, 0, state, nullptr);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  ASSERT_EQ(result.capsae.size(), 2u);  // the branch's n1, n2, n3, filtered by position
  EXPECT_EQ(result.capsae[0].anchor, n2);
  EXPECT_EQ(result.capsae[1].anchor, n3);

  std::optional<Query> joined = parse_text("/a/*");
  ASSERT_TRUE(joined);
  // The clone is made before it is added, so the correlated query carries no correlation of its
  // own. It has no condition to tell the outer capsae apart, so its first node, n1, is the witness
  // for all three.
  joined->correlations.push_back(joined->clone());
  const EvalResult bound = evaluate_query(*joined, source, 0, state, nullptr);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  ASSERT_EQ(bound.capsae.size(), 3u);  // each bound to its first witness
  for (const Capsa& capsa : bound.capsae) EXPECT_EQ(capsa.bound, (std::vector<BoundNode>{{true, n1}}));
}

}  // namespace
}  // namespace nilvo
