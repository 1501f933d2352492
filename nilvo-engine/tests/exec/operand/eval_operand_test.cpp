// The least operand evaluator and the conditions over it: literals, paths with
// and without projection, bound-node readers, the connectives and "="/"!=",
// and the refusal of what is not evaluated yet.

#include "nilvo-engine/src/exec/operand/operand.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using testing::parse_text;
using testing::RunFrameScope;
using testing::take_frame_error;
using testing::TopicSource;
using testing::ValueSource;

// A condition parsed from its text, standing in a step ("/x[text]"); the query
// is kept so the predicate stays alive.
struct ConditionQuery {
  // Empty when the text did not parse. The accessors below dereference it unchecked, so
  // condition_query() tests it first.
  std::optional<Query> query;

  const Predicate& predicate() const {
    // The wrapped text has one branch with one step "x", whose first predicate is the condition.
    // The reference returned points into the query and is valid only as long as it.
    const auto& step = std::get<PlainStep>(query->branches.front().steps.front().node);
    return std::get<StepFilterExpr>(step.predicates.front().node).predicate;
  }
  // The operand of a condition that is a bare truth test.
  Expr& operand() {
    // Not const, so that a case can change the parsed operand, such as its anchor, or move parts
    // out of it. std::get throws when the condition is anything but a bare truth test.
    auto& step = std::get<PlainStep>(query->branches.front().steps.front().node);
    auto& predicate = std::get<StepFilterExpr>(step.predicates.front().node).predicate;
    return std::get<PredicateTruth>(predicate.node).expr;
  }
};

ConditionQuery condition_query(std::string_view text) {
  ConditionQuery parsed{parse_text("/x[" + std::string(text) + "]")};
  // Throwing ends the case with the offending text instead of letting an accessor read an empty
  // query.
  if (!parsed.query) throw std::runtime_error("unparsed: " + std::string(text));
  return parsed;
}

// Values as short texts: "true", "t:1", "i:2", "null".
std::vector<std::string> short_texts(const std::vector<Value>& values) {
  std::vector<std::string> out;
  for (const Value& v : values) {
    switch (v.tag()) {
      case ValueTag::Null:
        out.push_back("null");
        break;
      case ValueTag::Boolean:
        out.push_back(v.as_bool() ? "true" : "false");
        break;
      case ValueTag::Integer:
        out.push_back("i:" + std::to_string(v.as_int()));
        break;
      case ValueTag::Text:
        out.push_back("t:" + v.as_text());
        break;
      default:
        // A tag the cases do not expect turns into a text that matches no expectation, so the
        // comparison fails and shows it.
        out.push_back("?");
    }
  }
  return out;
}

std::vector<NodeId> noted(const NodeSample& sample) {
  // Keeps the order in which the nodes were noted, so the expectations below check order as well
  // as membership.
  std::vector<NodeId> out;
  for (const NodeRef& ref : sample.refs()) out.push_back(ref.node);
  return out;
}

// "$$level" (no level: "$*"), then the steps of the relative path `steps`, then
// "::key" when a key is given. The parser admits these only in joins.
Expr context_operand(std::optional<std::int64_t> level, std::optional<std::string> key = std::nullopt,
                     std::string_view steps = {}) {
  ExprContext context;
  context.level = level;
  if (key) context.projection = Projection{ProjectionKind::Property, std::move(*key)};
  if (!steps.empty()) {
    // The steps are written as text and parsed as an ordinary condition; then they alone are moved
    // over. The path's own start is dropped, since the level decides where the steps begin.
    ConditionQuery parsed = condition_query(steps);
    context.steps = std::move(std::get<ExprPath>(parsed.operand().node).branch.steps);
  }
  return Expr(std::move(context));
}

using Strings = std::vector<std::string>;
using Nodes = std::vector<NodeId>;

// root 0: a (1, k "1") holding c (4, k "x"); a (2, k "2") holding c (5); b (3, k "3").
class OperandTest : public ::testing::Test {
 protected:
  OperandTest() {
    // Arguments are the id, the parent's id and the name. Node 5 gets no "k" below, which makes it
    // the node whose property reads as Null.
    source.add(1, 0, "a").add(2, 0, "a").add(3, 0, "b").add(4, 1, "c").add(5, 2, "c");
    source.set_property(1, "k", Value::text("1"))
        .set_property(2, "k", Value::text("2"))
        .set_property(3, "k", Value::text("3"))
        .set_property(4, "k", Value::text("x"));
  }

  // The values and the nodes noted while evaluating the operand of `text`.
  std::pair<Strings, Nodes> evaluate(std::string_view text, NodeId at, EvalEnv env = {}) {
    ConditionQuery parsed = condition_query(text);
    // The operand is a reference into parsed, which must therefore stay alive until the evaluation
    // returns.
    return evaluate(parsed.operand(), at, env);
  }
  std::pair<Strings, Nodes> evaluate(const Expr& operand, NodeId at, EvalEnv env = {}) {
    // The sample is opened just before the evaluation and closed just after, so it holds the nodes
    // of this operand only. Without a sample the node list is empty.
    begin_node_sample();
    const std::vector<Value> values = eval_operand(source, at, operand, env);
    const std::optional<NodeSample> sample = end_node_sample();
    return {short_texts(values), sample ? noted(*sample) : Nodes{}};
  }
  bool holds(std::string_view text, NodeId at, EvalEnv env = {}) {
    ConditionQuery parsed = condition_query(text);
    return eval_predicate(source, at, parsed.predicate(), env);
  }

  // Evaluation records its errors on this frame instead of throwing them, and take_frame_error()
  // fetches them. Declared before the source, it is also destroyed after it.
  RunFrameScope frame;
  ValueSource source;
};

TEST_F(OperandTest, ALiteralIsItsValue) {
  EXPECT_EQ(evaluate("\"word\"", 0), std::make_pair(Strings{"t:word"}, Nodes{}));
  // Node 3 has no part in the result: a literal yields its value anywhere and notes no node.
  EXPECT_EQ(evaluate(Expr(ExprLiteral{Value::integer(7)}), 3), std::make_pair(Strings{"i:7"}, Nodes{}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandTest, APathWithoutProjectionIsTrueOncePerNode) {
  EXPECT_EQ(evaluate("/a", 0), std::make_pair(Strings{"true", "true"}, Nodes{1, 2}));
  // "^" starts at the root: node 3 has no children, yet both "c" nodes are found from there.
  EXPECT_EQ(evaluate("^/a/c", 3), std::make_pair(Strings{"true", "true"}, Nodes{4, 5}));
  // A path that reaches nothing gives no values at all, not a Null. Comparisons depend on this
  // difference.
  EXPECT_EQ(evaluate("/zzz", 0), std::make_pair(Strings{}, Nodes{}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandTest, APathWithProjectionGivesOneValuePerNode) {
  EXPECT_EQ(evaluate("/a::k", 0), std::make_pair(Strings{"t:1", "t:2"}, Nodes{1, 2}));
  // Node 5 has no "k" and still contributes a Null, so values and nodes stay paired one to one.
  EXPECT_EQ(evaluate("/a/c::k", 0), std::make_pair(Strings{"t:x", "null"}, Nodes{4, 5}));
  // Without steps the path is the current node itself.
  EXPECT_EQ(evaluate("::k", 3), std::make_pair(Strings{"t:3"}, Nodes{3}));
  // Three colons read a built-in field such as the name, two a property of the node.
  EXPECT_EQ(evaluate("^/b:::name", 1), std::make_pair(Strings{"t:b"}, Nodes{3}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandTest, APathFromSeveralStartsGivesEachNodeOnce) {
  ConditionQuery parsed = condition_query("/c::k");
  Expr& operand = parsed.operand();
  // The anchor is replaced by hand, so the parsed step "/c" starts from the marked nodes and not
  // from the node passed in.
  std::get<ExprPath>(operand.node).branch.anchor = Anchor(AnchorKind::MarksAll);
  // Node 1 is marked twice, once under a name. Its child 4 must still come out once.
  const std::vector<Mark> marks = {{std::nullopt, 1}, {std::nullopt, 2}, {std::string("m"), 1}};
  OperandScope scope;
  scope.marks = marks;
  EXPECT_EQ(evaluate(operand, 0, EvalEnv{nullptr, {}, &scope}), std::make_pair(Strings{"t:x", "null"}, Nodes{4, 5}));

  // A relative path over a stage starts from each capsa of it.
  std::vector<Capsa> capsae(2);
  // The anchors are in reverse order of id, so the expected 5 before 4 shows that results follow
  // the stage. Node 0, which is passed in, has no child "c" and could give neither.
  capsae[0].anchor = 2;
  capsae[1].anchor = 1;
  OperandScope stage;
  const MemberList members(capsae);
  // Only a pointer is stored, so members must outlive the evaluation.
  stage.stage_members = &members;
  EXPECT_EQ(evaluate("/c::k", 0, EvalEnv{nullptr, {}, &stage}), std::make_pair(Strings{"null", "t:x"}, Nodes{5, 4}));
}

TEST_F(OperandTest, TheScopeTopicLiesOnTheFrameWhileThePathWalks) {
  TopicSource topical;
  // This source keeps in "seen" the topic found on the frame whenever it is asked, which shows
  // what holds during the walk and not only after it.
  topical.add(1, 0, "a");
  ConditionQuery parsed = condition_query("/a");
  const Value topic = Value::text("T");
  OperandScope scope;
  scope.topic = &topic;
  EXPECT_EQ(short_texts(eval_operand(topical, 0, parsed.operand(), EvalEnv{nullptr, {}, &scope})), Strings{"true"});
  // Without this check the loop below would pass on an empty record.
  ASSERT_FALSE(topical.seen.empty());
  for (const std::optional<Value>& seen : topical.seen) {
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->as_text(), "T");
  }
  // The topic is taken off the frame again once the operand is evaluated.
  EXPECT_EQ(current_topic(), std::nullopt);

  // Forget the first run, or front() below would still show its topic.
  topical.seen.clear();
  eval_operand(topical, 0, parsed.operand(), EvalEnv{});
  ASSERT_FALSE(topical.seen.empty());
  EXPECT_EQ(topical.seen.front(), std::nullopt);
}

TEST_F(OperandTest, BoundNodeReaders) {
  // Levels count from one. The second entry is empty, so its 0 must not be taken for the root:
  // "$$2" gives Null and notes no node.
  const std::vector<BoundNode> bound = {{true, 1}, {false, 0}, {true, 2}};
  const EvalEnv env{nullptr, bound, nullptr};
  EXPECT_EQ(evaluate(context_operand(1), 0, env), std::make_pair(Strings{"true"}, Nodes{1}));
  EXPECT_EQ(evaluate(context_operand(2), 0, env), std::make_pair(Strings{"null"}, Nodes{}));
  EXPECT_EQ(evaluate(context_operand(2, "k"), 0, env), std::make_pair(Strings{"null"}, Nodes{}));
  EXPECT_EQ(evaluate(context_operand(3, "k"), 0, env), std::make_pair(Strings{"t:2"}, Nodes{2}));
  // A level past the end gives no values, while the empty entry above gives one Null. "$$2 = $$2"
  // can therefore hold, and no comparison with "$$4" can.
  EXPECT_EQ(evaluate(context_operand(4), 0, env), std::make_pair(Strings{}, Nodes{}));
  EXPECT_EQ(evaluate(context_operand(4, "k"), 0, env), std::make_pair(Strings{}, Nodes{}));
  // The steps start at the bound node: level 1 is node 1, whose child "c" is node 4 with "x".
  EXPECT_EQ(evaluate(context_operand(1, "k", "/c"), 0, env), std::make_pair(Strings{"t:x"}, Nodes{4}));
  EXPECT_EQ(evaluate(context_operand(3, std::nullopt, "/c"), 0, env), std::make_pair(Strings{"true"}, Nodes{5}));
  EXPECT_EQ(evaluate(context_operand(-1), 0, env), std::make_pair(Strings{}, Nodes{}));
  // "$$0" reads the first entry; "$*" the current node.
  EXPECT_EQ(evaluate(context_operand(0, "k"), 0, env), std::make_pair(Strings{"t:1"}, Nodes{1}));
  EXPECT_EQ(evaluate("$*::k", 3, env), std::make_pair(Strings{"t:3"}, Nodes{3}));

  // Without bound nodes of its own the call reads the scope's.
  const std::vector<BoundNode> scoped = {{true, 3}};
  // The scope's entries are a fallback. With both present, the call's own list wins, giving node 1
  // below and not node 3; with neither, every level is past the end.
  OperandScope scope;
  scope.bound_nodes = scoped;
  EXPECT_EQ(evaluate(context_operand(1, "k"), 0, EvalEnv{nullptr, {}, &scope}),
            std::make_pair(Strings{"t:3"}, Nodes{3}));
  EXPECT_EQ(evaluate(context_operand(1, "k"), 0, EvalEnv{nullptr, bound, &scope}),
            std::make_pair(Strings{"t:1"}, Nodes{1}));
  EXPECT_EQ(evaluate(context_operand(1), 0, EvalEnv{}), std::make_pair(Strings{}, Nodes{}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A range whose step is zero: an operand kind whose evaluation fails.
Expr zero_step_range_operand() {
  return Expr(ExprRange{make_expr(Expr(ExprLiteral{Value::integer(1)})), make_expr(Expr(ExprLiteral{Value::integer(3)})),
                        make_expr(Expr(ExprLiteral{Value::integer(0)}))});
}

TEST_F(OperandTest, AKindThatFailsYieldsOneNullAndItsMessage) {
  // A failing operand does not throw. It stands as a single Null, and the reason is left on the
  // frame.
  EXPECT_EQ(evaluate(zero_step_range_operand(), 0).first, Strings{"null"});
  EXPECT_EQ(take_frame_error(), "a range's step is not zero");
}

TEST_F(OperandTest, NestingPastTheLimitIsRefused) {
  // Each level starts from the node the level inside it names by id.
  auto nested = [](std::size_t levels) {
    // The innermost operand is the number 1. Each layer starts at the node with that id and
    // projects its id, which is 1 again, so the result is the same at any permitted depth and only
    // the nesting varies.
    Expr expr(ExprLiteral{Value::integer(1)});
    for (std::size_t i = 0; i < levels; ++i) {
      Branch branch;
      branch.anchor = Anchor(AnchorKind::NodeId);
      // The operand built so far is moved inside the new layer before expr is assigned anew.
      branch.anchor.expr = make_expr(std::move(expr));
      branch.projection = Projection{ProjectionKind::Core, "id"};
      expr = Expr(ExprPath{std::move(branch)});
    }
    return expr;
  };
  EXPECT_EQ(evaluate(nested(operand_depth_limit - 1), 0).first, Strings{"i:1"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
  // Too deep a nesting gives no values, unlike the failing range above with its one Null. The
  // message spells out the limit, so a change of operand_depth_limit must change the text below
  // too.
  EXPECT_EQ(evaluate(nested(operand_depth_limit + 1), 0).first, Strings{});
  EXPECT_EQ(take_frame_error(), "operands nest more than 256 levels deep");
}

// ---------------------------------------------------------------- conditions

TEST_F(OperandTest, ConnectivesEvaluateTheirRightSideOnlyWhenNeeded) {
  // "t" is truthy and "f", an empty text, is falsy. "r" is never set, so it reads as falsy, and
  // the number of times it is asked shows whether the right side ran.
  source.set_property(1, "t", Value::text("yes")).set_property(1, "f", Value::text(""));
  struct Case {
    const char* text;
    bool holds;
    int right_asks;  // how often the property "r" was asked
  };
  // "&&" binds tighter than "||": in "::f && ::r || ::t" the falsy "f" settles the first part, "r"
  // is skipped and "t" decides. In the last row the parenthesis is false and its negation true, so
  // "r" has to be asked once.
  const std::vector<Case> cases = {
      {"::t || ::r", true, 0},         {"::f || ::r", false, 1},       {"::f && ::r", false, 0},
      {"::t && ::r", false, 1},        {"!::t", false, 0},             {"!!::t", true, 0},
      {"!!!::t", false, 0},            {"!(::f || ::r)", true, 1},     {"!(::t || ::r)", false, 0},
      {"::f || ::f || ::t", true, 0},  {"::t && ::t && ::r", false, 1},
      {"::f && ::r || ::t", true, 0},  {"!(::t && ::f) && !::r", true, 1},
  };
  for (const Case& c : cases) {
    // The calls add up over the whole life of the source, so the count starts afresh for each row.
    source.property_calls.clear();
    EXPECT_EQ(holds(c.text, 1), c.holds) << c.text;
    EXPECT_EQ(source.property_asks("r"), c.right_asks) << c.text;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A chain of fifty thousand connectives, built the way the parser leans
// them (left-deep) and the other way, decides without recursion.
TEST_F(OperandTest, LongChainsOfConnectivesNeedNoRecursion) {
  auto truth = [](bool value) { return Predicate(PredicateTruth{Expr(ExprLiteral{Value::boolean(value)})}); };
  constexpr int length = 50000;
  Predicate left_deep = truth(false);
  for (int i = 1; i < length; ++i) {
    // Only the outermost right side is true, so all the false terms nested to its left must be
    // worked through before the chain is decided.
    left_deep = Predicate(PredicateOr{make_predicate(std::move(left_deep)), make_predicate(truth(i == length - 1))});
  }
  EXPECT_TRUE(eval_predicate(source, 0, left_deep, EvalEnv{}));

  Predicate right_deep = truth(true);
  for (int i = 1; i < length; ++i) {
    // With every term true no "&&" can stop early, and the evaluation has to go all the way in.
    right_deep = Predicate(PredicateAnd{make_predicate(truth(true)), make_predicate(std::move(right_deep))});
  }
  EXPECT_TRUE(eval_predicate(source, 0, right_deep, EvalEnv{}));
  // The whole chain is moved under one negation, so the same depth is walked again with the
  // opposite answer.
  right_deep = Predicate(PredicateNot{make_predicate(std::move(right_deep))});
  EXPECT_FALSE(eval_predicate(source, 0, right_deep, EvalEnv{}));
}

TEST_F(OperandTest, ATruthTestHoldsWhenSomeValueIsTruthy) {
  source.set_property(1, "v", Value::integer(0)).set_property(2, "v", Value::text(""));
  EXPECT_FALSE(holds("/*::v", 0));  // 0, the empty text and Null
  EXPECT_FALSE(holds("/zzz", 0));   // no values
  // Without a projection each node found counts as true, so the path tests for existence.
  EXPECT_TRUE(holds("/a", 0));
  source.set_property(3, "v", Value::integer(1));
  EXPECT_TRUE(holds("/*::v", 0));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandTest, ComparisonsHoldForSomePairOfValues) {
  struct Case {
    const char* text;
    bool holds;
  };
  // "!=" is not the negation of "=": "/a::k" yields "1" and "2", so both operators hold against
  // "1". Where a side has no values there is no pair, so even "!=" is false and only an outer "!"
  // turns true. In "/a/c::k" the Null of node 5 is the value that differs from "x".
  const std::vector<Case> cases = {
      {"/a::k = \"2\"", true},      {"/a::k = 2", true},           {"/a::k = \"3\"", false},
      {"/a::k != \"1\"", true},     {"/b::k != \"3\"", false},   {"/a::k != /a::k", true},
      {"/a::k = /a::k", true},       {"/zzz::k = /zzz::k", false},  {"/zzz::k != 1", false},
      {"!(/zzz::k = 1)", true},      {"!(/a::k = 5)", true},        {"!(/a::k = \"1\")", false},
      {"/a/c::k = \"x\"", true},    {"/a/c::k != \"x\"", true},  {"/b/c::k != \"x\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds(c.text, 0), c.holds) << c.text;

  // Bound nodes: "$$1::k = "2"" and "$$2 = $$2", an empty entry being Null.
  const std::vector<BoundNode> bound = {{true, 2}, {false, 0}};
  const EvalEnv env{nullptr, bound, nullptr};
  auto compare = [](Expr left, CompareOp op, Expr right) {
    return Predicate(PredicateCompare{std::move(left), std::move(right), op});
  };
  EXPECT_TRUE(eval_predicate(source, 0, compare(context_operand(1, "k"), CompareOp::Eq, Expr(ExprLiteral{Value::text("2")})), env));
  // An empty entry yields one Null on each side, and Null equals Null.
  EXPECT_TRUE(eval_predicate(source, 0, compare(context_operand(2), CompareOp::Eq, context_operand(2)), env));
  EXPECT_FALSE(eval_predicate(source, 0, compare(context_operand(2), CompareOp::Ne, context_operand(2)), env));
  // Level 3 is past the two entries, so there is no pair and "!=" is false as well.
  EXPECT_FALSE(eval_predicate(source, 0, compare(context_operand(3), CompareOp::Ne, context_operand(1)), env));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandTest, ARefusedOperandLeavesTheComparisonFalseAndRecorded) {
  // False alone would look like an ordinary mismatch; the recorded message is what tells a failed
  // operand apart.
  EXPECT_FALSE(holds("::k = 1..3..0", 1));
  EXPECT_EQ(take_frame_error(), "a range's step is not zero");
}

TEST_F(OperandTest, TheNodesAConditionReadsAreNotNoted) {
  begin_node_sample();
  EXPECT_TRUE(holds("/a::k = \"2\"", 0));
  // The parentheses make this a condition in its own right, so the node that "/b" finds is not
  // noted either.
  EXPECT_TRUE(holds("(/b)", 0));
  const std::optional<NodeSample> sample = end_node_sample();
  // Checks first that a sample was taken at all, so that the emptiness below means no nodes were
  // noted in it.
  ASSERT_TRUE(sample.has_value());
  EXPECT_TRUE(sample->empty());
  // As an operand, a parenthesized condition is one Boolean.
  EXPECT_EQ(evaluate("(/a::k = \"3\")", 0), std::make_pair(Strings{"false"}, Nodes{}));
}

TEST_F(OperandTest, StepConditionsGoThroughTheEvaluator) {
  EXPECT_EQ(evaluate("/a[::k = \"2\"]::k", 0), std::make_pair(Strings{"t:2"}, Nodes{2}));
  // The filters apply in turn: "*" finds 1, 2 and 3, the first drops node 1, and the second drops
  // node 3, which has no child "c". Only the node that is left is noted.
  EXPECT_EQ(evaluate("/*[!(::k = \"1\")][/c]::k", 0), std::make_pair(Strings{"t:2"}, Nodes{2}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandTest, TheOperandAndPredicateEntriesAnswerDirectly) {
  EXPECT_EQ(short_texts(eval_operand(source, 1, Expr(ExprLiteral{Value::integer(4)}), EvalEnv{})), Strings{"i:4"});
  ConditionQuery parsed = condition_query("::k = \"1\"");
  // The same condition is read relative to the node passed in: "k" is "1" at node 1 and "2" at
  // node 2.
  EXPECT_TRUE(eval_predicate(source, 1, parsed.predicate(), EvalEnv{}));
  EXPECT_FALSE(eval_predicate(source, 2, parsed.predicate(), EvalEnv{}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
