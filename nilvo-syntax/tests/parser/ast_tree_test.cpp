// The syntax tree's kind words, deep copies and dump.

#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/tests/parser/path_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace nilvo {
namespace {

// Both loops cast a running index to the enum, so each array must list the words in the enum's
// numeric order, and a kind inserted in the middle shifts all words after it. A word need not
// identify one kind: "list" stands at 12 and 14 here, and "append" at 17 and 18 below.
TEST(KindWords, FollowTheTagOrder) {
  const char* expr_words[] = {"pattern", "path",    "literal",  "arith",    "neg",     "parens",     "recall",
                              "topic",   "field",   "value-meta", "peer-reg", "captures", "list",     "table",
                              "list",    "range",   "index",    "ordinal",  "param",   "capture",    "outer",
                              "edge",    "capsae",  "seed",     "piped",    "now",     "cond",       "coalesce",
                              "edges",   "interp",  "match",    "context"};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(kind_word(static_cast<ExprKind>(i)), expr_words[i]) << i;

  const char* push_words[] = {"cmd",         "push",       "subcontext", "expr",        "expr-push", "agg",
                              "agg-push",    "agg-record", "agg-recall", "select",      "filter",    "recall",
                              "record-with", "record-push", "spread",    "fields-push", "nav",       "append",
                              "append",      "map",        "repeat"};
  for (int i = 0; i < 21; ++i) EXPECT_EQ(kind_word(static_cast<PushKind>(i)), push_words[i]) << i;

  EXPECT_EQ(kind_word(PredicateKind::Compare), "compare");
  EXPECT_EQ(kind_word(StepFilterKind::Range), "range");
  EXPECT_EQ(kind_word(NameTestKind::Dot), "dot");
  EXPECT_EQ(kind_word(ProjectionKind::Adapter), "adapter");
  EXPECT_EQ(kind_word(AnchorKind::MarksName), "marks-name");
  EXPECT_EQ(kind_word(CommandArgKind::SegmentOption), "option");
  EXPECT_EQ(kind_word(InterpSegmentKind::Strict), "strict");

  // The word of an ExprPushStep depends on what it holds: an expression gives "expr-push", an
  // owned Query gives "subcontext".
  EXPECT_EQ(kind_word(Step{ExprPushStep{Expr(ExprTopic{}), std::nullopt}}), "expr-push");
  EXPECT_EQ(kind_word(Step{ExprPushStep{std::make_unique<Query>(), "n"}}), "subcontext");
  EXPECT_EQ(kind_word(Step{GroupStep{}}), "group");

  // Labels take precedence over the name test. The test "x" is still set when the label is added,
  // yet the word changes from "name" to "labels".
  PlainStep edge;
  edge.test = NameTest{NameTestName{"x"}};
  EXPECT_EQ(matcher_kind_word(edge), "name");
  edge.labels.push_back({LabelTest{NameTest{NameTestName{"cites"}}, false}});
  EXPECT_EQ(matcher_kind_word(edge), "labels");

  const char* axes[] = {"/", "//", "*//", "\\", "\\\\", ">", "<", ">>", "<<", "->", "<-", "--", "-->", "<--", "=>"};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(axis_text(static_cast<AxisKind>(i)), axes[i]) << i;
  // The reach mark is appended to the axis text. In the escaped literal, four backslashes are the
  // two characters of the ancestors axis, followed by the bang.
  EXPECT_EQ(axis_display(Axis(AxisKind::Ancestors, Reach::Bang)), "\\\\!");
  EXPECT_EQ(axis_display(Axis(AxisKind::FollowingSiblings, Reach::Question)), ">>?");

  EXPECT_EQ(compare_op_text(CompareOp::NotMatch), "!==");
  EXPECT_EQ(arith_op_text(ArithOp::Idiv), "idiv");
  // The kind picks which member is shown: Position prints the number, Name prints the text, and
  // PercentPercent prints neither.
  EXPECT_EQ(recall_ref_text(RecallRef{RecallKind::Position, 3, {}}), "$.3");
  EXPECT_EQ(recall_ref_text(RecallRef{RecallKind::Name, 0, "n"}), "$.n");
  EXPECT_EQ(recall_ref_text(RecallRef{RecallKind::PercentPercent, 0, {}}), "%%.");

  EXPECT_EQ(literal_type_word(Value()), "null");
  EXPECT_EQ(literal_type_word(Value::integer(1)), "int");
  EXPECT_EQ(literal_type_word(Value::text("a")), "text");
}

// A copy owns its own nodes: changing it leaves the original as it was, and
// compiled patterns are shared, not compiled again.
TEST(DeepCopy, IsIndependentAndSharesCompiledPatterns) {
  // The query packs the node types to be copied into four steps and a projection: step 0 is a glob
  // with a comparison predicate, step 1 a regex, step 2 an edge with a label condition, and step 3
  // an edge with a scope. The indexes used below depend on this order.
  auto tokens = lex_query_tokens("/a*[::x = 1 + $.n]/(/b+/)->(p || !q)<--(/s::y)::k");
  ASSERT_TRUE(tokens.has_value());
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  auto original = parse_branch_path(parser, Anchor());
  ASSERT_TRUE(original.has_value()) << original.error();
  // The dump taken before cloning is the baseline for both later checks: the copy must match it at
  // first, and the original must still match it after the copy is edited.
  const std::string before = dump_tree(*original);

  Branch copy = original->clone();
  EXPECT_EQ(dump_tree(copy), before);

  const auto& glob = std::get<NameTestGlob>(std::get<PlainStep>(original->steps[0].node).test.node).glob;
  const auto& glob_copy = std::get<NameTestGlob>(std::get<PlainStep>(copy.steps[0].node).test.node).glob;
  // Addresses are compared, not contents, since two separately compiled globs could be equal in
  // value and still fail the sharing rule. The regex check below does the same through its
  // pointer.
  EXPECT_EQ(&glob.get(), &glob_copy.get());
  const auto& regex = std::get<NameTestRegex>(std::get<PlainStep>(original->steps[1].node).test.node);
  const auto& regex_copy = std::get<NameTestRegex>(std::get<PlainStep>(copy.steps[1].node).test.node);
  EXPECT_EQ(regex.compiled.get(), regex_copy.compiled.get());

  // The three edits reach different depths of the copy: an operator inside a predicate, the scope
  // of the last step's axis, and the key of the projection. A shallow copy at one of these places
  // would let the change show in the original.
  auto& predicate = std::get<StepFilterExpr>(std::get<PlainStep>(copy.steps[0].node).predicates[0].node).predicate;
  std::get<PredicateCompare>(predicate.node).op = CompareOp::Ne;
  std::get<PlainStep>(copy.steps[3].node).axis.scope->clear();
  copy.projection->key = "other";
  EXPECT_EQ(dump_tree(*original), before);
  // This shows that the edits are visible in a dump. Without it, the check on the original could
  // pass even if the dump left the edited parts out.
  EXPECT_NE(dump_tree(copy), before);
}

// Nests the pieces that a plain path does not reach: an anchor with an expression, an append
// around a repeat around a command, a select stage, a correlated query and the splice mark. One
// expected string then serves for both the tree and its clone.
TEST(DeepCopy, CoversStagesQueriesAndAnchors) {
  Query query;
  Branch branch;
  branch.anchor = Anchor(AnchorKind::NodeId);
  branch.anchor.expr = make_expr(Expr(ExprLiteral{Value::text("n1")}));
  query.branches.push_back(std::move(branch));
  CmdStage cmd;
  cmd.name = "sort";
  cmd.args.push_back(CommandArg{SegmentOptionArg{"-k", Expr(ExprTopic{})}});
  cmd.args.push_back(CommandArg{SpanArg{1, std::nullopt}});
  RepeatStage repeat{2, 5, std::make_unique<Push>(Push{std::move(cmd)})};
  query.pipeline.push_back(Push{AppendStage{std::make_unique<Push>(Push{std::move(repeat)}), true}});
  query.pipeline.push_back(Push{SelectStage{StepFilter{StepFilterRange{2, 4}}}});
  Query joined;
  joined.outer = true;
  query.correlations.push_back(std::move(joined));
  query.splice_mark = 1;

  const std::string expected =
      "query(branch(node-id(literal(text \"n1\"))), pipeline, append(repeat({2;5}, cmd(\"sort\", option(\"-k\", "
      "topic), span(1..))), overwrite), select(range(2..4)), query(outer), splice 1)";
  EXPECT_EQ(dump_tree(query), expected);
  Query copy = query.clone();
  EXPECT_EQ(dump_tree(copy), expected);
  // Equal dumps cannot tell a copied node from a shared one, so the anchor expression's address is
  // compared as well.
  EXPECT_NE(copy.branches[0].anchor.expr.get(), query.branches[0].anchor.expr.get());
}

// The chains the parser's loops build have no depth bound: copying and
// dumping them must not recurse along them.
TEST(DeepCopy, LongChainsNeedNoRecursion) {
  // The length has to be great enough that one stack frame per link would be likely to exhaust the
  // stack. A short chain would pass with a recursive walk too. The chains and their copies are
  // also destroyed when the test ends, so destruction must cope with the same depth.
  constexpr int length = 50000;
  Expr sum(ExprLiteral{Value::integer(0)});
  Predicate all(PredicateTruth{Expr(ExprTopic{})});
  for (int i = 0; i < length; ++i) {
    // The whole sum so far is moved into the left operand, so each turn adds one level on the
    // left: 0, then 0 + 1, then (0 + 1) + 1. The predicate chain below grows the same way.
    sum = Expr(ExprArith{make_expr(std::move(sum)), make_expr(Expr(ExprLiteral{Value::integer(1)})), ArithOp::Add});
    all = Predicate(PredicateAnd{make_predicate(std::move(all)), make_predicate(PredicateTruth{Expr(ExprSeed{})})});
  }
  const Expr sum_copy = sum.clone();
  const Predicate all_copy = all.clone();
  // Each link adds 26 characters and the innermost "literal(int 0)" adds 14, so 50000 links give
  // 1300014. An exact size catches a dropped or doubled link that the checks of the two ends would
  // miss.
  const std::string dumped = dump_tree(sum_copy);
  // "arith(+, " and ", literal(int 1))" per link, around the first literal.
  EXPECT_EQ(dumped.size(), std::size_t{length} * (9 + 17) + 14);
  EXPECT_EQ(dumped.substr(0, 30), "arith(+, arith(+, arith(+, ari");
  EXPECT_EQ(dumped.substr(dumped.size() - 24), "int 1)), literal(int 1))");
  EXPECT_EQ(dump_tree(all_copy).substr(0, 14), "and(and(and(an");
}

// Each node is assembled by hand and then moved into an Expr for dumping, so the local is spent
// afterwards. The flag in a match arm selects "when" or "when-regex", and the fallback is written
// last without either word. An index slice with no upper end prints as "2..", and a pattern whose
// first part is absent prints "*".
TEST(Dump, ExpressionForms) {
  ExprIndex index;
  index.selector = IndexSlice{2, std::nullopt};
  index.second = std::string("age");
  index.target = make_expr(Expr(ExprRecall{RecallRef{RecallKind::Name, 0, "row"}}));
  ExprMatch match;
  match.subject = make_expr(Expr(ExprParam{"n"}));
  match.arms.push_back(MatchArm{Expr(ExprLiteral{Value::integer(1)}), false, Expr(ExprCapture{1})});
  match.arms.push_back(MatchArm{Expr(ExprLiteral{Value::text("^a")}), true, Expr(ExprOrdinal{})});
  match.fallback = make_expr(Expr(ExprEdge{Projection{ProjectionKind::Property, "w"}}));
  ExprInterp interp;
  interp.parts.push_back(InterpSegment{InterpLiteral{"x="}});
  interp.parts.push_back(InterpSegment{InterpStrict{Expr(ExprTopic{}), "missing"}});
  ExprContext context{2, Projection{ProjectionKind::Core, "id"}, {}};

  EXPECT_EQ(dump_tree(Expr(std::move(index))), "index(2.., \"age\", recall($.row))");
  EXPECT_EQ(dump_tree(Expr(std::move(match))),
            "match(param(\"n\"), when(literal(int 1), capture(1)), when-regex(literal(text \"^a\"), ordinal), "
            "edge(property \"w\"))");
  EXPECT_EQ(dump_tree(Expr(std::move(interp))), "interp(\"x=\", strict(topic, \"missing\"))");
  EXPECT_EQ(dump_tree(Expr(std::move(context))), "context(level 2, core \"id\")");
  EXPECT_EQ(dump_tree(Expr(ExprPattern{{std::nullopt, "a b"}})), "pattern(*, \"a b\")");
}

}  // namespace
}  // namespace nilvo
