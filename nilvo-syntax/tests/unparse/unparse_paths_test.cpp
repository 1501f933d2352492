/*
 * Checks the exact text the unparser writes for names, projections, steps, groups, anchors and
 * whole paths. The trees are built by hand with the tree helpers, so no query text is parsed here.
 * Name quoting comes first, because the steps, projections, labels and marks of the later tests
 * carry quoted names too. From there the tests build up from single steps to groups, roots and
 * full paths, with spaces counted as part of the expected text. Two tests stand apart: one
 * compares anchors through query_part_equal, the other writes 2000 nested groups.
 */
#include "nilvo-base/src/names/names.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-syntax/tests/unparse/tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace tree;

TEST(UnparseNames, QueryNames) {
  // A bare query name may start with a digit or an underscore, may hold "-", "." and "+" inside,
  // and may use letters beyond ASCII.
  for (const char* bare : {"a-b", "x.y", "2nd", "éte", "a+b", "_x", "Ω9", "a_b.c-d"}) {
    EXPECT_EQ(quote_query_name(bare), bare);
  }
  // Position matters for the dot: x.y stays bare while .x is quoted. The empty name needs quotes
  // to show up at all, a name that is just "*" needs them to differ from the any test, and a quote
  // inside the name gets a backslash.
  const std::vector<std::pair<std::string, std::string>> quoted = {
      {".x", R"(".x")"}, {"a b", R"("a b")"}, {"a/b", R"("a/b")"}, {"", R"("")"},
      {"a*", R"("a*")"}, {"*", R"("*")"},     {"a\"b", R"("a\"b")"}, {"a:b", R"("a:b")"},
  };
  for (const auto& [in, out] : quoted) EXPECT_EQ(quote_query_name(in), out) << in;
}

// Push names follow a stricter rule than query names: 2nd, _x and a.b are bare there and quoted
// here. Label words are looser and leave even "*" and "+" bare, but quote spaces and the "|" and
// leading "!" that label clauses use as operators.
TEST(UnparseNames, PushNamesAndLabelWords) {
  for (const char* bare : {"a-b_c", "x", "éte2"}) EXPECT_EQ(quote_push_name(bare), bare);
  for (const char* quoted : {"2nd", "_x", "a.b", "", "a b"}) {
    // Wrapping the input in quotes is enough as the expected text only while no sample holds a
    // quote or a backslash, which would need escaping.
    EXPECT_EQ(quote_push_name(quoted), std::string("\"") + quoted + "\"");
  }
  for (const char* bare : {"*", "a.b", "x-1", "+", "é"}) EXPECT_EQ(quote_label_word(bare), bare);
  for (const char* quoted : {"a b", "", "a|b", "!x"}) {
    EXPECT_EQ(quote_label_word(quoted), std::string("\"") + quoted + "\"");
  }
}

TEST(UnparsePaths, Projections) {
  EXPECT_EQ(unparse_projection(property("or")), R"(::"or")");
  EXPECT_EQ(unparse_projection(property("and")), R"(::"and")");
  EXPECT_EQ(unparse_projection(property("not")), R"(::"not")");
  // Only the whole word counts: nota begins with "not" and still stays bare.
  EXPECT_EQ(unparse_projection(property("nota")), "::nota");
  EXPECT_EQ(unparse_projection(property(std::nullopt)), "::");
  // The kind sets the number of colons, two for a property, three for Core and four for Adapter.
  // The name behind them is quoted by need in the same way.
  EXPECT_EQ(unparse_projection(Projection{ProjectionKind::Core, "x"}), ":::x");
  EXPECT_EQ(unparse_projection(Projection{ProjectionKind::Adapter, "a b"}), R"(::::"a b")");
}

TEST(UnparsePaths, StepsByAxis) {
  struct Case {
    std::string text;
    PlainStep step;
  };
  std::vector<Case> cases;
  cases.push_back({"/a", plain(AxisKind::Children, name("a"))});
  cases.push_back({"/\"a b\"", plain(AxisKind::Children, name("a b"))});
  // In a plain step the reach sign stands between the axis and the name test, so "//", "?" and "*"
  // are joined in that order.
  cases.push_back({"//?*", plain(AxisKind::Descendants, any(), Reach::Question)});
  cases.push_back({"//!x", plain(AxisKind::Descendants, name("x"), Reach::Bang)});
  cases.push_back({"*//x", plain(AxisKind::WholeArbor, name("x"))});
  // After a parent or ancestors sign the any test is left out, while the sibling axes further down
  // do write it, as in ">*".
  cases.push_back({"\\", plain(AxisKind::Parent, any())});
  cases.push_back({"\\p", plain(AxisKind::Parent, name("p"))});
  cases.push_back({"\\\\?", plain(AxisKind::Ancestors, any(), Reach::Question)});
  cases.push_back({">b", plain(AxisKind::NextSibling, name("b"))});
  cases.push_back({">*", plain(AxisKind::NextSibling, any())});
  cases.push_back({"<b", plain(AxisKind::PrevSibling, name("b"))});
  // The quotes keep the name's own dash away from the axis sign: "<-x" would be the incoming link
  // step to x.
  cases.push_back({"<\"-x\"", plain(AxisKind::PrevSibling, name("-x"))});
  cases.push_back({">>!.", plain(AxisKind::FollowingSiblings, dot(), Reach::Bang)});
  cases.push_back({"<<*", plain(AxisKind::PrecedingSiblings, any())});
  cases.push_back({"->cites", plain(AxisKind::LinksOut, name("cites"))});
  // A name with a leading digit is set off from "<-" by a space; a5 on the next line needs none.
  cases.push_back({"<- 5a", plain(AxisKind::LinksIn, name("5a"))});
  cases.push_back({"<-a5", plain(AxisKind::LinksIn, name("a5"))});
  // Without the space the name's dash would run into the axis sign and give "---x".
  cases.push_back({"-- -x", plain(AxisKind::LinksBoth, name("-x"))});
  cases.push_back({"--x", plain(AxisKind::LinksBoth, name("x"))});
  // The tree holds the pattern as a/b, unescaped. The writer adds the backslash, since a bare
  // slash would end the regex early.
  cases.push_back({"/(/a\\/b/)", plain(AxisKind::Children, NameTest{NameTestRegex{"a/b", nullptr}})});
  {
    // The assertion leaves the test before the dereference below if the pattern does not compile.
    auto glob = compile_glob("ab*");
    ASSERT_TRUE(glob.has_value());
    cases.push_back({"/ab*", plain(AxisKind::Children, NameTest{NameTestGlob{std::move(*glob)}})});
  }
  for (const Case& c : cases) EXPECT_EQ(unparse_step(c.step), c.text);
}

TEST(UnparsePaths, ResolutionShapes) {
  auto resolve = [](std::optional<std::string> property, std::optional<std::string> label) {
    PlainStep s = plain(AxisKind::Resolve, any());
    s.axis.property = std::move(property);
    s.axis.label = std::move(label);
    return s;
  };
  // The property goes in front of the arrow and the label behind it; a part that is not set leaves
  // no trace, down to a bare "-->".
  EXPECT_EQ(unparse_step(resolve("ref", std::nullopt)), "::ref-->");
  EXPECT_EQ(unparse_step(resolve("ref", "cites")), "::ref-->cites");
  EXPECT_EQ(unparse_step(resolve(std::nullopt, std::nullopt)), "-->");

  // For the reverse arrow the property moves into parentheses after it. The scope path, when there
  // is one, shares those parentheses and comes first.
  auto reverse = [](std::optional<std::string> property, bool any_property, bool scoped) {
    PlainStep s = plain(AxisKind::ReverseResolve, any());
    s.axis.property = std::move(property);
    s.axis.any_property = any_property;
    if (scoped) s.axis.scope = seq(child("scope"), step(AxisKind::Children, any()));
    return s;
  };
  // With no property, no any_property and no scope, the parentheses go as well.
  EXPECT_EQ(unparse_step(reverse(std::nullopt, false, false)), "<--");
  EXPECT_EQ(unparse_step(reverse("y", false, false)), "<--(::y)");
  EXPECT_EQ(unparse_step(reverse(std::nullopt, false, true)), "<--(/scope/*)");
  // any_property is written as "::*" behind the scope path, so it differs from the line above,
  // where a scope stands without a property.
  EXPECT_EQ(unparse_step(reverse(std::nullopt, true, true)), "<--(/scope/*::*)");
  {
    PlainStep s = reverse("x", false, false);
    // The label keeps its place directly after the arrow, ahead of the parentheses.
    s.axis.label = "by";
    EXPECT_EQ(unparse_step(s), "<--by(::x)");
  }

  // A value match names its own property before "=>" and the target's property inside the
  // parentheses, with the optional scope path in front of the target.
  PlainStep match = plain(AxisKind::ValueMatch, any());
  match.axis.property = "a";
  match.axis.target = "b";
  EXPECT_EQ(unparse_step(match), "::a=>(::b)");
  match.axis.scope = seq(child("scope"), step(AxisKind::Children, any()));
  EXPECT_EQ(unparse_step(match), "::a=>(/scope/*::b)");
}

TEST(UnparsePaths, LabelSelectionsTraitsPredicatesAndLeaf) {
  PlainStep s = plain(AxisKind::LinksOut, any());
  // The outer list is joined with "&&" and each inner list with "||"; the flag negates a single
  // label. So {x} and {y, not z} become x && (y || !z). An inner list of several labels gets its
  // own parentheses only beside another clause, as the next case shows.
  s.labels = {{LabelTest{name("x"), false}}, {LabelTest{name("y"), false}, LabelTest{name("z"), true}}};
  EXPECT_EQ(unparse_step(s), "->(x && (y || !z))");
  s.labels = {{LabelTest{name("a"), false}, LabelTest{name("b"), false}}};
  EXPECT_EQ(unparse_step(s), "->(a || b)");
  s.labels = {{LabelTest{name("a"), true}}};
  EXPECT_EQ(unparse_step(s), "->(!a)");
  // "->(a)" would read as a step group.
  s.labels = {{LabelTest{name("a"), false}}};
  EXPECT_EQ(unparse_step(s), "->(!!a)");
  // Two clauses need no double negation, since the "&&" already tells a label selection from a
  // step group.
  s.labels = {{LabelTest{name("a"), false}}, {LabelTest{name("b"), false}}};
  EXPECT_EQ(unparse_step(s), "->(a && b)");

  PlainStep t = plain(AxisKind::Children, name("entry"));
  // Traits nest like labels, "&&" outside and "||" inside, but here the negation is a leading "!"
  // in the string itself, not a flag.
  t.traits = {{"error"}};
  EXPECT_EQ(unparse_step(t), "/entry<error>");
  t.traits = {{"a", "b"}};
  EXPECT_EQ(unparse_step(t), "/entry<a || b>");
  t.traits = {{"dir"}, {"!hidden", "x y"}, {"!*"}};
  EXPECT_EQ(unparse_step(t), R"(/entry<dir && (!hidden || "x y") && !*>)");
  // An empty clause list writes nothing, not even the angle brackets.
  EXPECT_EQ(unparse_label_clause({}), "");

  t.traits.clear();
  // Predicates keep their order, each in its own brackets. An open end of a range stays blank, so
  // 1 without an upper bound gives [1..], and the leaf sign comes after all of them.
  t.predicates.push_back(StepFilter{StepFilterIndex{2}});
  t.predicates.push_back(StepFilter{StepFilterRange{1, std::nullopt}});
  t.predicates.push_back(StepFilter{StepFilterRange{std::nullopt, -1}});
  t.predicates.push_back(StepFilter{StepFilterExpr{cmp(prop("a"), CompareOp::Eq, num(1))}});
  t.leaf = true;
  EXPECT_EQ(unparse_step(t), "/entry[2][1..][..-1][::a = 1]$");
}

TEST(UnparsePaths, GroupQuantifiers) {
  struct Case {
    std::int64_t min;
    std::optional<std::int64_t> max;
    std::string text;
  };
  // An empty max means no upper limit. One to one writes no quantifier, "*" and "+" cover the open
  // ranges from 0 and 1, and equal bounds shrink to one number, as 3 and 3 give {3}. Zero to one
  // has no short form and stays {0;1}.
  const std::vector<Case> cases = {
      {1, 1, "(/a)"},        {0, std::nullopt, "(/a)*"}, {1, std::nullopt, "(/a)+"},
      {2, std::nullopt, "(/a){2;}"}, {2, 5, "(/a){2;5}"}, {3, 3, "(/a){3}"},
      {0, 0, "(/a){0}"},    {0, 1, "(/a){0;1}"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<Step>> alternatives;
    alternatives.push_back(seq(child("a")));
    EXPECT_EQ(unparse_group(group_of(std::move(alternatives), c.min, c.max)), c.text);
  }
  std::vector<std::vector<Step>> alternatives;
  alternatives.push_back(seq(child("p"), child("q")));
  alternatives.push_back(seq(step(AxisKind::Descendants, name("div"))));
  // The parts behind a group have a fixed order: quantifier, traits, predicates, reach. Unlike in
  // a plain step, the reach sign therefore comes last.
  GroupStep g = group_of(std::move(alternatives), 1, std::nullopt);
  g.traits = {{"t"}};
  g.predicates.push_back(StepFilter{StepFilterExpr{truth(prop("x"))}});
  g.reach = Reach::Bang;
  EXPECT_EQ(unparse_group(g), "(/p/q|//div)+<t>[::x]!");
}

TEST(UnparsePaths, RootsAndPathElements) {
  auto anchor = [](AnchorKind kind, std::string name = {}, std::uint64_t index = 0) {
    Anchor a(kind);
    a.name = std::move(name);
    a.index = index;
    return a;
  };
  EXPECT_EQ(unparse_root(anchor(AnchorKind::None)), "");
  EXPECT_EQ(unparse_root(anchor(AnchorKind::Anchored)), "^");
  // Name, index and top all start with "$$." and differ only in what follows it, which for the top
  // is nothing.
  EXPECT_EQ(unparse_root(anchor(AnchorKind::Mark, "item")), "$$.item");
  EXPECT_EQ(unparse_root(anchor(AnchorKind::MarkIndex, {}, 3)), "$$.3");
  EXPECT_EQ(unparse_root(anchor(AnchorKind::MarkTop)), "$$.");
  EXPECT_EQ(unparse_root(anchor(AnchorKind::MarksAll)), "((@))");
  EXPECT_EQ(unparse_root(anchor(AnchorKind::MarksName, "m")), "((@m))");
  Anchor id(AnchorKind::NodeId);
  // The "!" belongs to the anchor, not to the 5: the tree holds a plain sum of 5 and 1.
  id.expr = box(arith(num(5), ArithOp::Add, num(1)));
  EXPECT_EQ(unparse_root(id), "((!5 + 1))");

  // A mark has a space on both sides, a push only in front. Both take their name through the
  // stricter push name rule, so 2x is quoted.
  EXPECT_EQ(unparse_path_element(Step{MarkStep{"seen"}}), " .seen ");
  EXPECT_EQ(unparse_path_element(Step{MarkStep{"2x"}}), R"( ."2x" )");
  EXPECT_EQ(unparse_path_element(Step{MarkStep{}}), " . ");
  EXPECT_EQ(unparse_path_element(Step{ExprPushStep{var("v"), "n"}}), " .n($v)");
  EXPECT_EQ(unparse_path_element(Step{ExprPushStep{var("v"), std::nullopt}}), " .($v)");
}

TEST(UnparsePaths, Paths) {
  EXPECT_EQ(unparse_path(branch_at(Anchor(AnchorKind::Anchored), seq(child("a"), child("b")), property("c"))),
            "^/a/b::c");
  // The universal search implies the root.
  EXPECT_EQ(unparse_path(branch_at(Anchor(AnchorKind::Anchored), seq(step(AxisKind::WholeArbor, name("x"))))), "*//x");
  EXPECT_EQ(unparse_path(branch_at(Anchor(), seq(step(AxisKind::WholeArbor, name("x"))))), "*//x");
  // The mark's trailing space stays even at the end of the path.
  EXPECT_EQ(unparse_path(branch_at(Anchor(), seq(child("a"), Step{MarkStep{"m"}}))), "/a .m ");
  EXPECT_EQ(unparse_path(branch_at(Anchor(), {}, property("a"))), "::a");
  std::vector<std::vector<Step>> alternatives;
  alternatives.push_back(seq(child("p")));
  alternatives.push_back(seq(child("div")));
  EXPECT_EQ(unparse_path(branch_at(Anchor(AnchorKind::Mark), seq(Step{group_of(std::move(alternatives), 1, 1)}))),
            "$$.(/p|/div)");

  // A path as an operand.
  Expr e = path_expr(branch_at(Anchor(), seq(step(AxisKind::LinksIn, name("link"))), property("name")));
  EXPECT_EQ(unparse_expr(arith(std::move(e), ArithOp::Add, num(1))), "<-link::name + 1");
}

TEST(UnparsePaths, BranchPartsCompareByKindAndWhatTheyCarry) {
  // These helpers set only the field that the anchor kind carries, so each comparison turns on the
  // kind and that one field.
  auto mark = [](AnchorKind kind, std::string name) {
    Anchor a(kind);
    a.name = std::move(name);
    return a;
  };
  auto position = [](std::uint64_t index) {
    Anchor a(AnchorKind::MarkIndex);
    a.index = index;
    return a;
  };
  auto node_id = [](Expr e) {
    Anchor a(AnchorKind::NodeId);
    a.expr = box(std::move(e));
    return a;
  };
  EXPECT_TRUE(query_part_equal(mark(AnchorKind::Mark, "x"), mark(AnchorKind::Mark, "x")));
  EXPECT_FALSE(query_part_equal(mark(AnchorKind::Mark, "x"), mark(AnchorKind::Mark, "y")));
  // The same name under two kinds is not equal: the kind is compared as well.
  EXPECT_FALSE(query_part_equal(mark(AnchorKind::Mark, "x"), mark(AnchorKind::MarksName, "x")));
  EXPECT_TRUE(query_part_equal(mark(AnchorKind::MarksName, "x"), mark(AnchorKind::MarksName, "x")));
  EXPECT_FALSE(query_part_equal(position(1), position(2)));
  EXPECT_TRUE(query_part_equal(position(2), position(2)));
  EXPECT_TRUE(query_part_equal(Anchor(AnchorKind::Anchored), Anchor(AnchorKind::Anchored)));
  EXPECT_FALSE(query_part_equal(Anchor(AnchorKind::Anchored), Anchor()));
  EXPECT_TRUE(query_part_equal(Anchor(AnchorKind::MarkTop), Anchor(AnchorKind::MarkTop)));
  // Node-id anchors compare their expressions' texts: ((!1 + 1)) against ((!1 + 1)) and ((!2)).
  EXPECT_TRUE(query_part_equal(node_id(arith(num(1), ArithOp::Add, num(1))),
                               node_id(arith(num(1), ArithOp::Add, num(1)))));
  EXPECT_FALSE(query_part_equal(node_id(arith(num(1), ArithOp::Add, num(1))), node_id(num(2))));
}

TEST(UnparsePaths, DeepNestingInsidePaths) {
  // Groups nested in groups, each holding a predicate with a path in it.
  Step inner = child("leaf");
  // Each turn moves the step so far into a new group and puts that group in its place. Running
  // from one to one, a group adds just its two parentheses, so the text is 2000 "(", then "/leaf",
  // then 2000 ")", 4005 characters in all.
  for (int i = 0; i < 2000; ++i) {
    std::vector<std::vector<Step>> alternatives;
    alternatives.push_back(seq(std::move(inner)));
    inner = Step{group_of(std::move(alternatives), 1, 1)};
  }
  const std::string text = unparse_path_element(inner);
  EXPECT_EQ(text, std::string(2000, '(') + "/leaf" + std::string(2000, ')'));
}

}  // namespace
}  // namespace nilvo
