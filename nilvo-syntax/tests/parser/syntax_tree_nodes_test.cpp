/*
 * Exercises the syntax tree types directly, with no parser involved. The tests cover the match
 * between variant order and kind tags, access to a stage's call, and the ownership rules of the
 * nodes: long chains must be released without recursion, and a tree must survive being replaced by
 * part of itself.
 */
#include "nilvo-syntax/src/parser/ast.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

// kind() reads the variant index, so these catch a payload listed out of its
// tag's place.
TEST(SyntaxTreeNodes, VariantOrderMatchesTheTags) {
  // Empty payloads are enough, since the index depends on the type alone. A payload inserted in
  // the middle shifts all that follow it, so its tag has to go in at the same place.
  EXPECT_EQ(Expr(ExprPattern{}).kind(), ExprKind::Pattern);
  EXPECT_EQ(Expr(ExprPath{}).kind(), ExprKind::Path);
  EXPECT_EQ(Expr(ExprRecall{}).kind(), ExprKind::Recall);
  EXPECT_EQ(Expr(ExprField{}).kind(), ExprKind::Field);
  EXPECT_EQ(Expr(ExprValueMeta{}).kind(), ExprKind::ValueMeta);
  EXPECT_EQ(Expr(ExprPeerReg{}).kind(), ExprKind::PeerReg);
  EXPECT_EQ(Expr(ExprList{}).kind(), ExprKind::List);
  EXPECT_EQ(Expr(ExprRecordList{}).kind(), ExprKind::RecordList);
  EXPECT_EQ(Expr(ExprOrdinal{}).kind(), ExprKind::Ordinal);
  EXPECT_EQ(Expr(ExprOuter{}).kind(), ExprKind::Outer);
  EXPECT_EQ(Expr(ExprEdge{}).kind(), ExprKind::Edge);
  EXPECT_EQ(Expr(ExprCapsae{}).kind(), ExprKind::Capsae);
  EXPECT_EQ(Expr(ExprEdges{}).kind(), ExprKind::Edges);
  EXPECT_EQ(Expr(ExprContext{}).kind(), ExprKind::Context);

  EXPECT_EQ(Push{CmdStage{}}.kind(), PushKind::Cmd);
  EXPECT_EQ(Push{AggStage{}}.kind(), PushKind::Agg);
  EXPECT_EQ(Push{NavStage{}}.kind(), PushKind::Nav);
  EXPECT_EQ(Push{RepeatStage{}}.kind(), PushKind::Repeat);

  EXPECT_EQ(CommandArg{LiteralArg{}}.kind(), CommandArgKind::Literal);
  EXPECT_EQ(CommandArg{ExpressionArg{}}.kind(), CommandArgKind::Expression);
  EXPECT_EQ(CommandArg{SpanArg{}}.kind(), CommandArgKind::Span);
  EXPECT_EQ(CommandArg{OptionArg{}}.kind(), CommandArgKind::Option);
  EXPECT_EQ(CommandArg{SegmentOptionArg{}}.kind(), CommandArgKind::SegmentOption);
  EXPECT_EQ(CommandArg{PairsArg{}}.kind(), CommandArgKind::Pairs);

  EXPECT_EQ(Step{MarkStep{}}.kind(), StepKind::Mark);
  // The one tag here that is not named after its payload: PlainStep answers to StepKind::Step.
  EXPECT_EQ(Step{PlainStep{}}.kind(), StepKind::Step);
  EXPECT_EQ(Step{GroupStep{}}.kind(), StepKind::Group);
  EXPECT_EQ(Step{ExprPushStep{}}.kind(), StepKind::ExprPush);

  EXPECT_EQ(NameTest{NameTestGlob{}}.kind(), NameTestKind::Glob);
  EXPECT_EQ(NameTest{NameTestDot{}}.kind(), NameTestKind::Dot);
  EXPECT_EQ(Predicate(PredicateCompare{}).kind(), PredicateKind::Compare);
  EXPECT_EQ(StepFilter{StepFilterRange{}}.kind(), StepFilterKind::Range);
}

TEST(SyntaxTreeNodes, CallIsTheNameAndArgumentsOfCmdAndAggStages) {
  CmdStage cmd;
  cmd.name = "env:tool";
  cmd.args.push_back(CommandArg{SpanArg{3, std::nullopt}});
  Push stage{std::move(cmd)};
  ASSERT_NE(stage.call(), nullptr);
  EXPECT_EQ(stage.call()->name, "env:tool");
  EXPECT_EQ(stage.call()->args.size(), 1u);

  // The inner braces fill the part that holds the name and arguments, which is what call() hands
  // out. RecordWithStage below is filled without them.
  Push aggregate{AggStage{{"count", {}}}};
  ASSERT_NE(aggregate.call(), nullptr);
  EXPECT_EQ(aggregate.call()->name, "count");

  // A record stage also has a name and arguments, but it is not a call.
  Push record{RecordWithStage{"rec", {}}};
  EXPECT_EQ(record.call(), nullptr);
}

// The parser's loops build chains that no recursion bound limits; dropping
// them must not recurse (a stack overflow would kill the test).
TEST(SyntaxTreeNodes, LongChainsAreReleasedWithoutRecursion) {
  // Far deeper than the stack would take if each level recursed.
  constexpr int depth = 50000;
  Expr sum{ExprTopic{}};
  for (int i = 0; i < depth; ++i) {
    // The old sum moves into a new node's left operand and the result is assigned back, so the
    // tree leans left and gains one level per round.
    sum = Expr{ExprArith{make_expr(std::move(sum)), make_expr(ExprLiteral{Value::integer(i)}), ArithOp::Add}};
  }
  Expr fields{ExprTopic{}};
  for (int i = 0; i < depth; ++i) fields = Expr{ExprField{"f", make_expr(std::move(fields))}};
  // The field chain becomes the innermost operand of the and-chain. Releasing the result has to
  // get through 50000 predicates and then 50000 expressions without recursing in either.
  std::unique_ptr<Predicate> all = make_predicate(PredicateTruth{std::move(fields)});
  for (int i = 0; i < depth; ++i) {
    all = make_predicate(PredicateAnd{std::move(all), make_predicate(PredicateTruth{Expr{ExprTopic{}}})});
  }
  Query query;
  query.pipeline.push_back(Push{FilterStage{std::move(*all)}});
  query.pipeline.push_back(Push{ExprStage{std::move(sum)}});
  // The size check is minor; the real test is the destruction of query when the function returns.
  EXPECT_EQ(query.pipeline.size(), 2u);
}

TEST(SyntaxTreeNodes, AssigningASubtreeToItsOwnRootKeepsTheSubtree) {
  Expr e{ExprField{"outer", make_expr(ExprField{"inner", make_expr(ExprParam{"p"})})}};
  // Refers to a node owned by e itself. The assignment must take that node out before it frees the
  // old tree, and afterwards the reference must not be used, so the checks start again from e.
  Expr& inner = *std::get<ExprField>(e.node).base;
  e = std::move(inner);
  ASSERT_EQ(e.kind(), ExprKind::Field);
  const auto& field = std::get<ExprField>(e.node);
  EXPECT_EQ(field.name, "inner");
  ASSERT_NE(field.base, nullptr);
  EXPECT_EQ(std::get<ExprParam>(field.base->node).name, "p");
}

}  // namespace
}  // namespace nilvo
