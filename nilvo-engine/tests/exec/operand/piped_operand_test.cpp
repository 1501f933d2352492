// Pipelines inside operands: the head's context, the stages run through the
// dispatcher, and the final capsae read back as values.

#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"
#include "nilvo-engine/src/exec/operand/kinds.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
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

class PipedOperand : public ::testing::Test {
 protected:
  PipedOperand() {
    add_kinds_tree(source);
    source.set_property(n1, "l", list_value({Value::integer(1), Value::integer(2)}));
    source.set_property(n3, "l", list_value({Value::integer(3), Value::integer(4)}));
  }

  Strings values_of(std::string_view text, const OperandScope* scope = nullptr, NodeId at = 0) {
    ParsedOperand parsed = parse_operand(text);
    EXPECT_EQ(parsed.operand().kind(), ExprKind::Piped) << text;
    Strings values = shown(eval_operand(source, at, parsed.operand(), EvalEnv{nullptr, {}, scope}));
    EXPECT_EQ(take_source_error(), std::nullopt) << text;
    return values;
  }

  // The stages of "/x <stages>" under a pipeline with no head.
  Expr headless(std::string_view stages) {
    std::optional<Query> query = parse_text("/x " + std::string(stages));
    ExprPiped piped;
    if (query) piped.stages = std::move(query->pipeline);
    return Expr(std::move(piped));
  }

  RunFrameScope frame;
  TopicSource source;
};

TEST_F(PipedOperand, OnlyASingleListSpreadsBeforeAnAggregation) {
  EXPECT_EQ(values_of("(@(10; 20; 30) @| [2])"), Strings{"i:20"});
  EXPECT_EQ(values_of("(@(10; 20; 30) @| [4])"), Strings{});
  // Several values stay as they are, Lists among them (n2 has no l).
  EXPECT_EQ(values_of("(/a/*::l @| [2])"), Strings{"null"});
  EXPECT_EQ(values_of("(/a/*::l @| [3])"), Strings{"[i:3 i:4]"});
  EXPECT_EQ(values_of("(/a/*::l @| [4])"), Strings{});
  EXPECT_EQ(values_of("(@(@(1; 2); @(3; 4)) @| [2])"), Strings{"[i:3 i:4]"});
  EXPECT_EQ(values_of("(@() @| [1])"), Strings{});  // spread into nothing
  // The source still holds the List it handed out: spreading copies it.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(values_of("(/a/n1::l @| [2])"), Strings{"i:2"}) << round;
  // A plain stage does not spread: the List is one topic.
  EXPECT_EQ(values_of("(@(10; 20) | default(0))"), Strings{"[i:10 i:20]"});
}

TEST_F(PipedOperand, PathHeadsNodeCapsaeAndTheDefaultSeed) {
  // A path without projection works on its nodes; node capsae read as true.
  EXPECT_EQ(values_of("(/a/* @| [2])"), Strings{"true"});
  begin_node_sample();
  EXPECT_EQ(values_of("(/a/*::w @| [3])"), Strings{"i:7"});
  EXPECT_EQ(sampled_nodes(end_node_sample().value()), Nodes{n3});
  // Nothing found: "default" still gets one capsa to fill.
  EXPECT_EQ(values_of("(/a/none::v | default(0))"), Strings{"i:0"});
  EXPECT_EQ(values_of("(/a/none::v | upper)"), Strings{});
}

TEST_F(PipedOperand, PerTopicArgumentsReadTheOperandsScopeOnce) {
  const Value seven = Value::integer(7);
  OperandScope scope;
  scope.topic = &seven;
  // Per capsa, "$_" would be the Null of n2 itself.
  EXPECT_EQ(values_of("(/a/*::v | default($_))", &scope), (Strings{"i:1", "i:7", "i:3"}));
}

TEST_F(PipedOperand, NoHeadStartsFromTheTopicOrTheCurrentNode) {
  const Expr count = headless("| default(0)");
  const Value seven = Value::integer(7);
  OperandScope scope;
  scope.topic = &seven;
  EXPECT_EQ(shown(eval_operand(source, n1, count, EvalEnv{nullptr, {}, &scope})), Strings{"i:7"});

  const Expr select = headless("@| [1]");
  begin_node_sample();
  EXPECT_EQ(shown(eval_operand(source, n2, select, EvalEnv{})), Strings{"true"});
  EXPECT_EQ(sampled_nodes(end_node_sample().value()), Nodes{n2});
}

TEST_F(PipedOperand, TheTopicHeadOverStageCapsaeGivesNodeNames) {
  std::vector<Capsa> stage = {new_capsa(n1, std::nullopt), new_capsa(n2, std::nullopt)};
  OperandScope scope;
  const MemberList members(stage);
  scope.stage_members = &members;
  EXPECT_EQ(values_of("($_ | default(0))", &scope), (Strings{"t:n1", "t:n2"}));
}

TEST(CapsaBuilders, ValuesShareOnePartListAndPositionsTakeTheirParts) {
  const NodeSet first = node_set_of_node(n1, 1);
  const NodeSet second = node_set_of_node(n2, 1);
  const NodeSet list_nodes = node_set_of_positions({first, second});
  const std::vector<Register> registers = {Register{{}, "r", Value::integer(1), n1, 1}};
  const std::vector<BoundNode> bound = {BoundNode{}};
  OperandScope scope;
  scope.registers = registers;
  const CapsaBindings bindings = bindings_of_scope(&scope, bound);

  const std::vector<Capsa> spread =
      capsae_of_part_positions({Value::integer(1), Value::integer(2), Value::integer(3)}, bindings, n3, list_nodes, 0);
  ASSERT_EQ(spread.size(), 3U);
  EXPECT_EQ(sampled_nodes(spread[0].nodes.sample), Nodes{n1});
  EXPECT_EQ(sampled_nodes(spread[1].nodes.sample), Nodes{n2});
  // No part "2": the whole set's references, without parts.
  EXPECT_EQ(sampled_nodes(spread[2].nodes.sample), (Nodes{n1, n2}));
  EXPECT_EQ(spread[2].nodes.parts, nullptr);
  for (const Capsa& capsa : spread) {
    EXPECT_EQ(capsa.anchor, n3);
    EXPECT_EQ(capsa.registers.size(), 1U);
    EXPECT_EQ(capsa.bound.size(), 1U);
  }

  const std::vector<Capsa> copies = capsae_of_values({Value::integer(1), Value::integer(2)}, bindings, n3, list_nodes);
  ASSERT_EQ(copies.size(), 2U);
  ASSERT_NE(copies[0].nodes.parts, nullptr);
  EXPECT_EQ(copies[0].nodes.parts.get(), list_nodes.parts.get());
  EXPECT_EQ(copies[1].nodes.parts.get(), list_nodes.parts.get());
}

}  // namespace
}  // namespace nilvo
