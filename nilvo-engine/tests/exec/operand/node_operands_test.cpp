// Operands read as nodes: path walks with their topic and their start nodes,
// the context and outer readers, and command arguments read as values.

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/operand/kinds.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

class NodeOperands : public ::testing::Test {
 protected:
  NodeOperands() { add_kinds_tree(source); }

  Nodes nodes_of(std::string_view text, EvalEnv env = {}, NodeId at = 0) {
    ParsedOperand parsed = parse_operand(text);
    return eval_operand_nodes(source, at, parsed.operand(), env);
  }

  RunFrameScope frame;
  TopicSource source;
};

TEST_F(NodeOperands, RepeatsAreRemovedPerStartInTheWalkAndOverTheWholeList) {
  // x and y both list s as a child.
  ValueSource shared;
  shared.add(1, 0, "x").add(2, 0, "y").add(3, 1, "s");
  shared.at(2).children.push_back(3);
  ParsedOperand star = parse_operand("/*/s");
  EXPECT_EQ(eval_operand_nodes(shared, 0, star.operand(), EvalEnv{}), Nodes{3});

  // From the marks x and y: the path lists s once per start, the operand once.
  ParsedOperand relative = parse_operand("/s");
  Expr& operand = relative.operand();
  Branch& branch = std::get<ExprPath>(operand.node).branch;
  branch.anchor = Anchor(AnchorKind::MarksAll);
  const std::vector<Mark> marks = {{std::nullopt, 1}, {std::nullopt, 2}};
  OperandScope scope;
  scope.marks = marks;
  const EvalEnv env{nullptr, {}, &scope};
  Nodes appended = {9};
  path_operand_nodes(shared, branch.anchor, 0, env, branch.steps, appended);
  EXPECT_EQ(appended, (Nodes{9, 3, 3}));
  EXPECT_EQ(eval_operand_nodes(shared, 0, operand, env), Nodes{3});
  EXPECT_EQ(walk_operand_path(shared, 0, branch.steps, branch.anchor, env), Nodes{3});

  // An anchor that names nothing appends nothing.
  branch.anchor = Anchor(AnchorKind::MarkTop);
  appended = {9};
  path_operand_nodes(shared, branch.anchor, 0, EvalEnv{}, branch.steps, appended);
  EXPECT_EQ(appended, Nodes{9});
}

TEST_F(NodeOperands, TheScopesTopicLiesOnTheFrameWhileThePathWalks) {
  const Value seven = Value::integer(7);
  OperandScope scope;
  scope.topic = &seven;
  ParsedOperand parsed = parse_operand("/a/*[$_ = 7]");
  begin_node_sample();
  EXPECT_EQ(shown(eval_operand(source, 0, parsed.operand(), EvalEnv{nullptr, {}, &scope})),
            (Strings{"true", "true", "true"}));
  EXPECT_EQ(sampled_nodes(end_node_sample().value()), (Nodes{n1, n2, n3}));
  ASSERT_FALSE(source.seen.empty());
  for (const std::optional<Value>& seen : source.seen) EXPECT_EQ(seen ? shown(*seen) : "none", "i:7");
  EXPECT_TRUE(current_frame().bound_values.empty());

  // Without a topic nothing is pushed: the walk sees the stack as it was.
  source.seen.clear();
  push_topic(Value::text("enclosing"));
  const OperandScope bare;
  EXPECT_EQ(nodes_of("/a/*[$_ = 7]", EvalEnv{nullptr, {}, &bare}), Nodes{});
  ASSERT_FALSE(source.seen.empty());
  for (const std::optional<Value>& seen : source.seen) EXPECT_EQ(seen ? shown(*seen) : "none", "t:enclosing");
  pop_topic();
  EXPECT_TRUE(current_frame().bound_values.empty());
}

TEST_F(NodeOperands, ARelativePathStartsFromEachStageCapsa) {
  // p and q, each with one child c; p's c has a child e.
  ValueSource staged;
  staged.add(1, 0, "p").add(2, 0, "q").add(3, 1, "c").add(4, 2, "c").add(5, 3, "e");
  std::vector<Capsa> capsae = {new_capsa(1, std::nullopt), new_capsa(2, std::nullopt)};
  OperandScope scope;
  const MemberList members(capsae);
  scope.stage_members = &members;
  ParsedOperand parsed = parse_operand("/c");
  EXPECT_EQ(eval_operand_nodes(staged, 0, parsed.operand(), EvalEnv{nullptr, {}, &scope}), (Nodes{3, 4}));

  // An operand met on the way stands at its own node, not at every capsa of
  // the stage: "/e" from p's c finds e.
  scope.is_capsa_scope = true;
  ParsedOperand conditioned = parse_operand("/c[/e]");
  EXPECT_EQ(eval_operand_nodes(staged, 0, conditioned.operand(), EvalEnv{nullptr, {}, &scope}), Nodes{3});

  // An anchored path ignores the stage.
  ParsedOperand anchored = parse_operand("^/p/c");
  EXPECT_EQ(eval_operand_nodes(staged, 2, anchored.operand(), EvalEnv{nullptr, {}, &scope}), Nodes{3});
}

TEST_F(NodeOperands, ContextReadersStartAtABoundNode) {
  const std::vector<BoundNode> bound = {{true, node_a}, {false, 0}};
  const EvalEnv env{nullptr, bound, nullptr};
  struct Case {
    std::optional<std::int64_t> level;
    Nodes nodes;
  };
  const std::vector<Case> cases = {
      {0, {node_a}}, {1, {node_a}}, {2, {}}, {3, {}}, {-1, {}}, {std::nullopt, {n2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval_operand_nodes(source, n2, context_reader(c.level), env), c.nodes)
        << (c.level ? std::to_string(*c.level) : "*");
  }
  // Without steps the source is asked nothing.
  EXPECT_TRUE(source.seen.empty());
  EXPECT_EQ(source.name_calls, 0);

  ExprContext walking;
  walking.level = 1;
  walking.steps = std::move(std::get<ExprPath>(parse_operand("/*").operand().node).branch.steps);
  EXPECT_EQ(eval_operand_nodes(source, 0, Expr(std::move(walking)), env), (Nodes{n1, n2, n3}));

  // Without bound nodes of the call's own, the scope's serve.
  const std::vector<BoundNode> scoped = {{true, n3}};
  OperandScope scope;
  scope.bound_nodes = scoped;
  EXPECT_EQ(eval_operand_nodes(source, 0, context_reader(1), EvalEnv{nullptr, {}, &scope}), Nodes{n3});
}

TEST_F(NodeOperands, OuterAndOtherKinds) {
  EXPECT_EQ(nodes_of("_/a"), Nodes{});
  OperandScope outer;
  OperandScope inner;
  inner.outer = &outer;
  EXPECT_EQ(nodes_of("_/n1", EvalEnv{nullptr, {}, &inner}, node_a), Nodes{n1});  // no node: the current one
  outer.is_capsa_scope = true;
  outer.node = node_a;
  EXPECT_EQ(nodes_of("_/n2", EvalEnv{nullptr, {}, &inner}, 0), Nodes{n2});
  EXPECT_EQ(nodes_of("\"a\""), Nodes{});
  EXPECT_EQ(eval_operand_nodes(source, 0, Expr(ExprLiteral{Value::integer(node_a)}), EvalEnv{}), Nodes{});
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(NodeOperands, CommandArgumentsBecomeValues) {
  std::vector<CommandArg> arguments;
  arguments.push_back(CommandArg{ExpressionArg{std::move(parse_operand("/a/*::v").operand())}});
  arguments.push_back(CommandArg{LiteralArg{Value::integer(5)}});
  arguments.push_back(CommandArg{OptionArg{"depth", Value::integer(2)}});
  arguments.push_back(CommandArg{ExpressionArg{std::move(parse_operand("/a/zzz").operand())}});

  const std::vector<CommandArg> out = evaluate_operand_arguments(arguments, source, 0, EvalEnv{});
  ASSERT_EQ(out.size(), 4u);
  ASSERT_EQ(out[0].kind(), CommandArgKind::Literal);
  EXPECT_EQ(shown(std::get<LiteralArg>(out[0].node).value), "i:1");
  ASSERT_EQ(out[1].kind(), CommandArgKind::Literal);
  EXPECT_EQ(shown(std::get<LiteralArg>(out[1].node).value), "i:5");
  ASSERT_EQ(out[2].kind(), CommandArgKind::Option);
  EXPECT_EQ(std::get<OptionArg>(out[2].node).name, "depth");
  EXPECT_EQ(shown(std::get<OptionArg>(out[2].node).value), "i:2");
  ASSERT_EQ(out[3].kind(), CommandArgKind::Literal);
  EXPECT_TRUE(std::get<LiteralArg>(out[3].node).value.is_null());
  // The caller's list is left as it was.
  EXPECT_EQ(arguments[0].kind(), CommandArgKind::Expression);

  // Evaluated without bound nodes: "$$1" finds no entry.
  std::vector<CommandArg> reader;
  reader.push_back(CommandArg{ExpressionArg{context_reader(1)}});
  const std::vector<BoundNode> bound = {{true, n1}};
  const std::vector<CommandArg> unbound =
      evaluate_operand_arguments(reader, source, 0, EvalEnv{nullptr, bound, nullptr});
  EXPECT_TRUE(std::get<LiteralArg>(unbound.at(0).node).value.is_null());

  EXPECT_TRUE(evaluate_operand_arguments({}, source, 0, EvalEnv{}).empty());
}

}  // namespace
}  // namespace nilvo
