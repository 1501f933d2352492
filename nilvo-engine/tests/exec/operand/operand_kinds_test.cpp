// The operand kinds dispatched so far, what they note in the collector, the
// one Null of a kind that fails, and the nesting guard.

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

class OperandKinds : public ::testing::Test {
 protected:
  OperandKinds() { add_kinds_tree(source); }

  // The values of the operand at the root and the nodes it noted.
  std::pair<Strings, Nodes> evaluate(const Expr& operand, EvalEnv env = {}, NodeId at = 0) {
    begin_node_sample();
    const std::vector<Value> values = eval_operand(source, at, operand, env);
    const std::optional<NodeSample> sample = end_node_sample();
    return {shown(values), sample ? sampled_nodes(*sample) : Nodes{}};
  }
  std::pair<Strings, Nodes> evaluate(std::string_view text, EvalEnv env = {}, NodeId at = 0) {
    ParsedOperand parsed = parse_operand(text);
    return evaluate(parsed.operand(), env, at);
  }

  RunFrameScope frame;
  ValueSource source;
};

TEST_F(OperandKinds, APatternYieldsNothing) {
  const Expr pattern(ExprPattern{{std::string("a"), std::nullopt}});
  EXPECT_EQ(evaluate(pattern), std::make_pair(Strings{}, Nodes{}));
  EXPECT_TRUE(eval_operand_first(source, 0, pattern, EvalEnv{}).is_null());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandKinds, PathsYieldPerNodeAndNoteEveryNode) {
  EXPECT_EQ(evaluate("/a/*"), std::make_pair(Strings{"true", "true", "true"}, Nodes{n1, n2, n3}));
  EXPECT_EQ(evaluate("/a/*::v"), std::make_pair(Strings{"i:1", "null", "i:3"}, Nodes{n1, n2, n3}));
  EXPECT_EQ(evaluate("/a/zzz"), std::make_pair(Strings{}, Nodes{}));

  ParsedOperand parsed = parse_operand("/a/*::v");
  EXPECT_EQ(shown(eval_operand_to_value(source, 0, parsed.operand(), EvalEnv{})), "[i:1 null i:3]");
  ParsedOperand w = parse_operand("/a/*::w");
  EXPECT_EQ(shown(eval_operand_first(source, 0, w.operand(), EvalEnv{})), "i:5");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandKinds, TheCollectorKeepsEightNodesAndCountsTheRest) {
  source.add(10, 0, "b");
  for (NodeId child = 11; child < 23; ++child) source.add(child, 10, "c");
  ParsedOperand parsed = parse_operand("/b/*");
  begin_node_sample();
  EXPECT_EQ(eval_operand(source, 0, parsed.operand(), EvalEnv{}).size(), 12u);
  const NodeSample sample = end_node_sample().value();
  EXPECT_EQ(sampled_nodes(sample), (Nodes{11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(sample.further(), 4u);
}

TEST_F(OperandKinds, BoundNodeReaders) {
  const std::vector<BoundNode> two = {{false, 0}, {true, n3}};
  const EvalEnv env{nullptr, two, nullptr};
  struct Case {
    std::optional<std::int64_t> level;
    Strings values;
    Nodes noted;
  };
  const std::vector<Case> cases = {
      {3, {}, {}},                // past the end: no value at all
      {1, {"null"}, {}},          // an unset entry
      {0, {"null"}, {}},          // "$$0" reads as "$$1"
      {2, {"true"}, {n3}},        // a node
      {-1, {}, {}},               // before the list, never wrapped round to a huge index
      {std::nullopt, {"true"}, {n1}},  // "$*": the current node
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(context_reader(c.level), env, n1), std::make_pair(c.values, c.noted))
        << (c.level ? std::to_string(*c.level) : "*");
  }
  const std::vector<BoundNode> first_set = {{true, n2}};
  EXPECT_EQ(evaluate(context_reader(0), EvalEnv{nullptr, first_set, nullptr}),
            std::make_pair(Strings{"true"}, Nodes{n2}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandKinds, OuterEvaluatesInTheOuterScopeAtItsNode) {
  EXPECT_EQ(evaluate("_::v"), std::make_pair(Strings{"null"}, Nodes{}));

  OperandScope outer;
  outer.is_capsa_scope = true;
  outer.node = n3;
  OperandScope inner;
  inner.outer = &outer;
  EXPECT_EQ(evaluate("_::v", EvalEnv{nullptr, {}, &inner}), std::make_pair(Strings{"i:3"}, Nodes{n3}));

  // An outer scope without a node of its own leaves the current node.
  OperandScope nodeless;
  inner.outer = &nodeless;
  EXPECT_EQ(evaluate("_::v", EvalEnv{nullptr, {}, &inner}, n1), std::make_pair(Strings{"i:1"}, Nodes{n1}));

  // The inner operand sees the outer scope's topic, not this one's.
  const Value outer_topic = Value::text("outer");
  const Value own_topic = Value::text("own");
  nodeless.topic = &outer_topic;
  inner.topic = &own_topic;
  EXPECT_EQ(evaluate(Expr(ExprOuter{make_expr(Expr(ExprTopic{}))}), EvalEnv{nullptr, {}, &inner}).first,
            Strings{"t:outer"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(OperandKinds, TopicAndSeedReadTheScopeThenTheWalkThenNull) {
  const Expr topic(ExprTopic{});
  const Expr seed(ExprSeed{});
  for (const Expr* kind : {&topic, &seed}) {
    EXPECT_EQ(evaluate(*kind), std::make_pair(Strings{"null"}, Nodes{}));

    // A walk under way lends its topic to a scope without one.
    push_topic(Value::integer(9));
    EXPECT_EQ(evaluate(*kind).first, Strings{"i:9"});
    const OperandScope bare;
    EXPECT_EQ(evaluate(*kind, EvalEnv{nullptr, {}, &bare}).first, Strings{"i:9"});

    // The scope's own topic wins, and its sample joins the collector.
    const Value own = Value::text("own");
    NodeSample sample;
    sample.note(NodeRef{n2, 4});
    OperandScope scope;
    scope.topic = &own;
    scope.topic_sample = &sample;
    EXPECT_EQ(evaluate(*kind, EvalEnv{nullptr, {}, &scope}), std::make_pair(Strings{"t:own"}, Nodes{n2}));
    pop_topic();
  }
  EXPECT_TRUE(current_frame().bound_values.empty());
}

// A range whose step is zero: an operand kind whose evaluation fails.
Expr zero_step_range_kinds() {
  return Expr(ExprRange{make_expr(Expr(ExprLiteral{Value::integer(1)})), make_expr(Expr(ExprLiteral{Value::integer(3)})),
                        make_expr(Expr(ExprLiteral{Value::integer(0)}))});
}

TEST_F(OperandKinds, AKindThatFailsYieldsOneNullAndNamesItself) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1..3..0", "a range's step is not zero"},
      {" @(1; 2)[\"a\"]", "a list is indexed by position, not by name ('a'); a record's field is ':a'"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(evaluate(text), std::make_pair(Strings{"null"}, Nodes{})) << text;
    EXPECT_EQ(take_frame_error(), message) << text;
  }
  EXPECT_EQ(evaluate(zero_step_range_kinds()), std::make_pair(Strings{"null"}, Nodes{}));
  EXPECT_EQ(take_frame_error(), "a range's step is not zero");

  // An enclosing operand goes on with the Null, and the nested kind's message
  // stays the run's error.
  OperandScope outer;
  OperandScope inner;
  inner.outer = &outer;
  EXPECT_EQ(evaluate(Expr(ExprOuter{make_expr(zero_step_range_kinds())}), EvalEnv{nullptr, {}, &inner}).first,
            Strings{"null"});
  EXPECT_EQ(take_frame_error(), "a range's step is not zero");
  const Expr parens(ExprParens{make_predicate(Predicate(PredicateTruth{zero_step_range_kinds()}))});
  EXPECT_EQ(evaluate(parens).first, Strings{"false"});
  EXPECT_EQ(take_frame_error(), "a range's step is not zero");
}

TEST_F(OperandKinds, ParenthesesAreOneBooleanAndKeepTheirNodesApart) {
  EXPECT_EQ(evaluate("(/a/*::v = 3)"), std::make_pair(Strings{"true"}, Nodes{}));
  EXPECT_EQ(evaluate("(/a/*::v = 2)"), std::make_pair(Strings{"false"}, Nodes{}));
  EXPECT_EQ(evaluate(Expr(ExprParens{})).first, Strings{"false"});  // no condition holds nothing
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// 300 parentheses around a truth test of the next, far deeper than the parser
// lets a query nest: the guard stops the descent with one Null, which every
// level above tests false.
TEST_F(OperandKinds, DeepNestingIsStoppedByTheGuard) {
  Expr expr(ExprLiteral{Value::boolean(true)});
  for (int level = 0; level < 300; ++level) {
    expr = Expr(ExprParens{make_predicate(Predicate(PredicateTruth{std::move(expr)}))});
  }
  const std::size_t collectors = current_frame().collectors.size();
  EXPECT_EQ(evaluate(expr).first, Strings{"false"});
  EXPECT_EQ(take_frame_error(), "operands nest more than 256 levels deep");
  EXPECT_EQ(current_frame().collectors.size(), collectors);

  // Below the limit the same tree decides normally.
  Expr shallow(ExprLiteral{Value::boolean(true)});
  for (int level = 0; level < 100; ++level) {
    shallow = Expr(ExprParens{make_predicate(Predicate(PredicateTruth{std::move(shallow)}))});
  }
  EXPECT_EQ(evaluate(shallow).first, Strings{"true"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A source that fails by throwing while a walk holds a topic and collectors:
// the frame's stacks and the depth count are back as they were.
class ThrowingSource : public ValueSource {
 public:
  std::vector<NodeId> children(NodeId node) const override {
    if (node == node_a) throw std::runtime_error("gone");
    return ValueSource::children(node);
  }
};

TEST_F(OperandKinds, TheFrameIsBalancedOnEveryWayOut) {
  ThrowingSource failing;
  add_kinds_tree(failing);
  ParsedOperand parsed = parse_operand("(/a/*[$_])");
  const Value topic = Value::integer(7);
  OperandScope scope;
  scope.topic = &topic;
  ParsedOperand path = parse_operand("/a/*");
  Expr nested(ExprOuter{make_expr(std::move(path.operand()))});
  OperandScope inner;
  inner.outer = &scope;
  using Case = std::pair<const Expr*, const OperandScope*>;
  for (const Case& c : {Case{&parsed.operand(), &scope}, Case{&nested, &inner}}) {
    EXPECT_THROW(eval_operand(failing, 0, *c.first, EvalEnv{nullptr, {}, c.second}), std::runtime_error);
    EXPECT_TRUE(current_frame().bound_values.empty());
    EXPECT_TRUE(current_frame().collectors.empty());
  }
  // The depth count came back too: a tree just below the limit still evaluates.
  Expr deep(ExprLiteral{Value::integer(1)});
  for (std::size_t level = 1; level < operand_depth_limit; ++level) deep = Expr(ExprOuter{make_expr(std::move(deep))});
  std::vector<OperandScope> chain(operand_depth_limit);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].outer = &chain[i + 1];
  EXPECT_EQ(evaluate(deep, EvalEnv{nullptr, {}, &chain[0]}).first, Strings{"i:1"});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

using namespace nilvo::testing;

TEST(OperandFold, OneRuleForNoneOneAndSeveral) {
  const Value pair = list_value({Value::integer(1), Value::integer(2)});
  struct Case {
    const char* what;
    std::vector<Value> values;
    const char* shown;
  };
  Case cases[] = {
      {"none", {}, "null"},
      {"a single List stays that List", {pair}, "[i:1 i:2]"},
      {"a List among several is nested", {Value::integer(1), list_value({Value::integer(2), Value::integer(3)})},
       "[i:1 [i:2 i:3]]"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown(fold_operand_values(std::move(c.values))), c.shown);
  }
  // Moved out, not copied: the one List is the same shared list.
  std::vector<Value> one;
  one.push_back(pair);
  EXPECT_EQ(fold_operand_values(std::move(one)).list_handle(), pair.list_handle());
}

TEST(OperandFold, InContextOnlyAStagesCapsaeGetEveryValue) {
  RunFrameScope frame;
  ValueSource source;
  // b over c1 (w 5) and c2 (w 6).
  source.add(10, 0, "b").add(11, 10, "c1").add(12, 10, "c2");
  source.set_property(11, "w", Value::integer(5)).set_property(12, "w", Value::integer(6));
  Context capsae;
  capsae.push_back(new_capsa(11, std::nullopt));
  capsae.push_back(new_capsa(12, std::nullopt));
  OperandScope gathered;
  const MemberList members(capsae);
  gathered.stage_members = &members;
  const OperandScope plain;
  const BoundNode bound[] = {BoundNode{}};

  struct Case {
    const char* operand;
    NodeId at;
    const OperandScope* scope;
    const char* shown;
  };
  const Case cases[] = {
      {"/*::w", 10, nullptr, "i:5"},
      {"/*::w", 10, &plain, "i:5"},
      {"::w", 11, &gathered, "[i:5 i:6]"},
      {"::w", 11, nullptr, "i:5"},
      {"/zz::w", 10, nullptr, "null"},
      {"/zz::w", 11, &gathered, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operand) + (c.scope == &gathered ? " gathered" : ""));
    ParsedOperand parsed = parse_operand(c.operand);
    const EvalEnv env{nullptr, bound, c.scope};
    EXPECT_EQ(shown(eval_operand_value_in_context(source, c.at, parsed.operand(), env)), c.shown);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
