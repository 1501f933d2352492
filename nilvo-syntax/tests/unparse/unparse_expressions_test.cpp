/*
 * Feeds hand-built trees to the unparser and compares the text exactly, blanks and parentheses
 * included. Most tests collect pairs of expected text and tree and run them through one loop; the
 * others call the writer directly. Because the trees are built without the parser, a failure
 * points at the writing side. Together the rows fix when parentheses are needed to keep a tree's
 * grouping, how text is escaped, and which operators are rewritten for certain operands. The last
 * tests cover appending to an existing buffer and very deep trees.
 */
#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-syntax/tests/unparse/tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace tree;

struct ExprCase {
  std::string text;
  Expr tree;
};

// Cases are pushed one at a time so that each tree is moved in; a braced list would copy it. No
// row label is needed, since a failure prints both texts.
void expect_all(std::vector<ExprCase>& cases) {
  for (const ExprCase& c : cases) EXPECT_EQ(unparse_expr(c.tree), c.text);
}

// The first two characters decide. A single leading ":" or ";" gets a blank, even when it is the
// whole text; a doubled one does not, and a colon further in, as in "a:b", does not matter.
TEST(Unparse, ParenthesizeKeepsColonAndSemicolonOffTheParen) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {":a", "( :a)"}, {"::a", "(::a)"}, {";x", "( ;x)"}, {";;x", "(;;x)"},
      {":", "( :)"},   {";", "( ;)"},    {"", "()"},       {"a:b", "(a:b)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parenthesize(in), out) << in;
}

TEST(Unparse, Literals) {
  std::vector<ExprCase> cases;
  // In plain text a "$" stays bare unless "{" follows, where it could be read as the start of an
  // interpolation; compare the next row.
  cases.push_back({R"("a$b")", str("a$b")});
  cases.push_back({R"("a\${b}")", str("a${b}")});
  cases.push_back({R"("f\(, x")", str("f(, x")});
  cases.push_back({R"("say \"hi\" \\ ok")", str(R"(say "hi" \ ok)")});
  // Both strings hold a real tab character: it is written as it is, not as a backslash escape.
  cases.push_back({"\"tab\there\"", str("tab\there")});
  cases.push_back({"null", ex(ExprLiteral{Value::null()})});
  cases.push_back({"true", ex(ExprLiteral{Value::boolean(true)})});
  cases.push_back({"-42", num(-42)});
  cases.push_back({"2.5", ex(ExprLiteral{Value::real(2.5)})});
  // A list held as a literal value is written in the same form as a list expression.
  cases.push_back({R"(@(1; "x"))", ex(ExprLiteral{list_value(List{Value::integer(1), Value::text("x")})})});
  expect_all(cases);
}

// Operators fall into an additive and a multiplicative class. A weaker operand gets parentheses on
// either side; an operand of the same class gets them on the right alone, because chains read from
// the left.
TEST(Unparse, ArithmeticParenthesesFollowClassAndSide) {
  std::vector<ExprCase> cases;
  cases.push_back({"$a + $b * $c", arith(var("a"), ArithOp::Add, arith(var("b"), ArithOp::Mul, var("c")))});
  cases.push_back({"($a + $b) * $c", arith(arith(var("a"), ArithOp::Add, var("b")), ArithOp::Mul, var("c"))});
  cases.push_back({"$a - ($b - $c)", arith(var("a"), ArithOp::Sub, arith(var("b"), ArithOp::Sub, var("c")))});
  cases.push_back({"$a - $b - $c", arith(arith(var("a"), ArithOp::Sub, var("b")), ArithOp::Sub, var("c"))});
  // Adding would give the same sum either way, but the tree is nested to the right and the text
  // has to keep that.
  cases.push_back({"$a + ($b + $c)", arith(var("a"), ArithOp::Add, arith(var("b"), ArithOp::Add, var("c")))});
  // "mod" and "*" share a class, so the right operand is grouped just as it is for two
  // subtractions.
  cases.push_back({"$a mod ($b * $c)", arith(var("a"), ArithOp::Mod, arith(var("b"), ArithOp::Mul, var("c")))});
  cases.push_back({"$a * $b + $c", arith(arith(var("a"), ArithOp::Mul, var("b")), ArithOp::Add, var("c"))});
  cases.push_back({"$a div $b idiv $c", arith(arith(var("a"), ArithOp::Div, var("b")), ArithOp::Idiv, var("c"))});
  cases.push_back({"$a x $b", arith(var("a"), ArithOp::Times, var("b"))});
  cases.push_back({"- ($a + $b)", neg(arith(var("a"), ArithOp::Add, var("b")))});
  cases.push_back({"- $a", neg(var("a"))});
  // The blank after the sign keeps a negation apart from a negative literal such as "-42".
  cases.push_back({"- - 1", neg(neg(num(1)))});
  // A field of the topic as an operand keeps the blank rule inside the parentheses.
  cases.push_back({"( :n + 1) * 2", arith(arith(field(topic(), "n"), ArithOp::Add, num(1)), ArithOp::Mul, num(2))});
  expect_all(cases);
}

TEST(Unparse, SelectorsAndRegisters) {
  // Just one of position and name matters for a given kind, so the defaults let each row state
  // what it uses.
  auto reg = [](RecallKind kind, std::uint64_t position = 0, std::string name = {}) {
    return RecallRef{kind, position, std::move(name)};
  };
  auto peer = [&](RecallRef ref) { return ex(ExprPeerReg{std::move(ref), box(var("x"))}); };
  std::vector<ExprCase> cases;
  cases.push_back({":name", field(topic(), "name")});
  cases.push_back({":a:b", field(field(topic(), "a"), "b")});
  cases.push_back({"$x:name", field(var("x"), "name")});
  // A field of the topic drops the "$_", as in ":name", but this selector keeps it.
  cases.push_back({"$_:::src", ex(ExprValueMeta{"src", box(topic())})});
  cases.push_back({"$x:.name", peer(reg(RecallKind::Name, 0, "name"))});
  cases.push_back({"$x:.2", peer(reg(RecallKind::Position, 2))});
  // The topic register has neither name nor number, so the selector ends after the dot.
  cases.push_back({"$x:.", peer(reg(RecallKind::Topic))});
  cases.push_back({"$x:@.", peer(reg(RecallKind::At))});
  cases.push_back({"$x:%.", peer(reg(RecallKind::Percent))});
  cases.push_back({"$x:%%.", peer(reg(RecallKind::PercentPercent))});
  cases.push_back({"$.", ex(ExprRecall{reg(RecallKind::Topic)})});
  cases.push_back({"$.7", ex(ExprRecall{reg(RecallKind::Position, 7)})});
  cases.push_back({"$.v", ex(ExprRecall{reg(RecallKind::Name, 0, "v")})});
  cases.push_back({"@.", ex(ExprRecall{reg(RecallKind::At)})});
  cases.push_back({"%%.", ex(ExprRecall{reg(RecallKind::PercentPercent)})});
  expect_all(cases);
}

TEST(Unparse, IndexesAndRanges) {
  // A selector is a number, a slice or a text key, and the optional second one has the same
  // choices. They can be mixed, as in [2..4; "k"].
  auto index = [](Expr target, std::variant<std::int64_t, IndexSlice, std::string> first,
                  std::optional<std::variant<std::int64_t, IndexSlice, std::string>> second = std::nullopt) {
    ExprIndex i;
    i.target = box(std::move(target));
    i.selector = std::move(first);
    i.second = std::move(second);
    return ex(std::move(i));
  };
  auto range = [](Expr start, Expr end, std::optional<Expr> step = std::nullopt) {
    ExprRange r;
    r.start = box(std::move(start));
    r.end = box(std::move(end));
    // Without a step the pointer stays null, and the writer leaves out the second "..".
    if (step) r.step = box(std::move(*step));
    return ex(std::move(r));
  };
  std::vector<ExprCase> cases;
  cases.push_back({"$a[2]", index(var("a"), std::int64_t{2})});
  cases.push_back({"$a[-1]", index(var("a"), std::int64_t{-1})});
  cases.push_back({R"($a["first name"])", index(var("a"), std::string("first name"))});
  cases.push_back({"$a[1; 2]", index(var("a"), std::int64_t{1}, std::int64_t{2})});
  cases.push_back({"$a[..3]", index(var("a"), IndexSlice{std::nullopt, 3})});
  cases.push_back({"$a[2..]", index(var("a"), IndexSlice{2, std::nullopt})});
  // Both ends of a slice are optional; with neither, just the dots remain.
  cases.push_back({"$a[..]", index(var("a"), IndexSlice{})});
  cases.push_back({"$a[2..4; \"k\"]", index(var("a"), IndexSlice{2, 4}, std::string("k"))});
  cases.push_back({"1..10", range(num(1), num(10))});
  cases.push_back({"-3..3..2", range(num(-3), num(3), num(2))});
  // Number literals stand bare as range ends, including -3. Other ends are grouped, even a lone
  // parameter or a text.
  cases.push_back({"($x)..10", range(var("x"), num(10))});
  cases.push_back({"1..($n + 1)", range(num(1), arith(var("n"), ArithOp::Add, num(1)))});
  cases.push_back({"(\"a\")..2", range(str("a"), num(2))});
  expect_all(cases);
}

TEST(Unparse, SmallKinds) {
  auto proj = [](ProjectionKind kind, std::string key) { return Projection{kind, std::move(key)}; };
  std::vector<ExprCase> cases;
  cases.push_back({"*\"abc\"*", pattern({std::nullopt, "abc", std::nullopt})});
  cases.push_back({"\"a\"*\"b\"", pattern({"a", std::nullopt, "b"})});
  cases.push_back({"$_", topic()});
  // The seed and the topic share the text "$_", so the two trees cannot be told apart once
  // written.
  cases.push_back({"$_", ex(ExprSeed{})});
  cases.push_back({"%+", ex(ExprCaptures{})});
  cases.push_back({"$ord", ex(ExprOrdinal{})});
  cases.push_back({"$3", ex(ExprCapture{3})});
  cases.push_back({"now()", ex(ExprNow{})});
  cases.push_back({"_$x", ex(ExprOuter{box(var("x"))})});
  cases.push_back({"$-", ex(ExprEdge{})});
  cases.push_back({"$-::label", ex(ExprEdge{proj(ProjectionKind::Property, "label")})});
  cases.push_back({"@*", ex(ExprCapsae{})});
  // The number of colons shows the kind of projection: two for Property, three for Core, four for
  // Adapter.
  cases.push_back({"@*:::origin", ex(ExprCapsae{proj(ProjectionKind::Core, "origin")})});
  cases.push_back({"@-::::kind", ex(ExprEdges{proj(ProjectionKind::Adapter, "kind")})});
  cases.push_back({"::a", prop("a")});
  cases.push_back({"::\"a b\"", prop("a b")});
  // "or" has the shape of a name but is still quoted, whereas "a" above is not.
  cases.push_back({"::\"or\"", prop("or")});
  // Coalescing chains lean to the right, opposite to arithmetic: here the right-nested tree needs
  // no parentheses and the left-nested one does.
  cases.push_back({"$a ?? $b ?? $c", coalesce(var("a"), coalesce(var("b"), var("c")))});
  cases.push_back({"($a ?? $b) ?? $c", coalesce(coalesce(var("a"), var("b")), var("c"))});
  {
    // The node brings its own parentheses, so the coalescing around it does not add a second pair.
    ExprParens p;
    p.condition = box(cmp(prop("a"), CompareOp::Eq, num(1)));
    cases.push_back({"(::a = 1) ?? ::y", coalesce(ex(std::move(p)), prop("y"))});
  }
  {
    // The outer parentheses belong to the conditional form itself and are written even at the top
    // level.
    ExprCond c;
    c.condition = box(cmp(prop("x"), CompareOp::Gt, num(1)));
    c.then_expr = box(num(1));
    c.else_expr = box(str("no"));
    cases.push_back({"(::x > 1 ? 1 : \"no\")", ex(std::move(c))});
  }
  {
    // "(:" would open a trait filter.
    ExprCond c;
    c.condition = box(truth(field(topic(), "ok")));
    c.then_expr = box(num(1));
    c.else_expr = box(num(2));
    cases.push_back({"( :ok ? 1 : 2)", ex(std::move(c))});
  }
  {
    // The level follows "$$" directly, then come "/" and the steps, then the projection.
    ExprContext c;
    c.level = 2;
    c.steps = seq(child("a"));
    c.projection = proj(ProjectionKind::Property, "b");
    cases.push_back({"$$2/a::b", ex(std::move(c))});
  }
  // A context with its default members has a form of its own, without level or steps.
  cases.push_back({"$*", ex(ExprContext{})});
  expect_all(cases);
}

TEST(Unparse, ListsTablesAndRecordLists) {
  std::vector<ExprCase> cases;
  {
    ExprList l;
    l.items.push_back(num(1));
    l.items.push_back(str("two"));
    l.items.push_back(arith(var("a"), ArithOp::Add, num(1)));
    cases.push_back({R"(@(1; "two"; $a + 1))", ex(std::move(l))});
  }
  cases.push_back({"@()", ex(ExprList{})});
  {
    ExprTable t;
    t.columns = std::vector<std::string>{"a", "b"};
    TableRow positional;
    // The variant must hold the right alternative before it is filled: for the named row below,
    // std::get<1> throws while the positional list is still the active one.
    positional.cells = std::vector<Expr>{};
    std::get<0>(positional.cells).push_back(num(1));
    std::get<0>(positional.cells).push_back(num(2));
    t.rows.push_back(std::move(positional));
    TableRow named;
    named.cells = std::vector<NamedExpr>{};
    std::get<1>(named.cells).push_back(NamedExpr{"a", num(3)});
    // A cell without a name is allowed in a named row and is written as its bare value, giving %(a
    // = 3; 4).
    std::get<1>(named.cells).push_back(NamedExpr{std::nullopt, num(4)});
    t.rows.push_back(std::move(named));
    cases.push_back({"#(@(a; b); @(1; 2); %(a = 3; 4))", ex(std::move(t))});
  }
  {
    // With no columns set, the header list is left out and the rows come first.
    ExprTable t;
    TableRow row;
    row.cells = std::vector<Expr>{};
    std::get<0>(row.cells).push_back(num(1));
    t.rows.push_back(std::move(row));
    cases.push_back({"#(@(1))", ex(std::move(t))});
  }
  {
    // The names are written first as a list, then each record as %(…). The last record has one
    // unnamed value, although two names are declared.
    ExprRecordList r;
    r.names = {"x", "y"};
    r.records.emplace_back();
    r.records.back().push_back(NamedExpr{"x", num(1)});
    r.records.back().push_back(NamedExpr{"y", num(2)});
    r.records.emplace_back();
    r.records.back().push_back(NamedExpr{std::nullopt, num(3)});
    cases.push_back({"@%(@(x; y); %(x = 1; y = 2); %(3))", ex(std::move(r))});
  }
  expect_all(cases);
}

TEST(Unparse, InterpolatedTextEscapesEveryDollar) {
  ExprInterp i;
  // The "$" in "$5" is escaped though no "{" follows, unlike in plain text. Quotes and backslashes
  // are escaped as usual, and the blank at the end is kept.
  i.parts.push_back(InterpSegment{InterpLiteral{R"(cost $5 "q" \ )"}});
  i.parts.push_back(InterpSegment{InterpExpr{var("n")}});
  i.parts.push_back(InterpSegment{InterpStrict{prop("a"), "missing a"}});
  // Without a message the ":?" is still written, because it is what marks the part as strict.
  i.parts.push_back(InterpSegment{InterpStrict{prop("b"), std::nullopt}});
  // The default is an expression, so its text keeps its quotes, while the message of a strict part
  // is written bare.
  i.parts.push_back(InterpSegment{InterpDefault{prop("c"), str("none")}});
  EXPECT_EQ(unparse_expr(ex(std::move(i))), R"("cost \$5 \"q\" \\ ${$n}${::a:?missing a}${::b:?}${::c:-"none"}")");
  EXPECT_EQ(unparse_expr(ex(ExprInterp{})), R"("")");
}

TEST(Unparse, ValueMatch) {
  {
    ExprMatch m;
    m.subject = box(var("x"));
    // The flag says whether the arm's text is a regular expression. Each arm is written as
    // "pattern ? result", arms are joined by ":", and the fallback comes last.
    m.arms.push_back(MatchArm{num(1), false, num(2)});
    m.fallback = box(num(0));
    EXPECT_EQ(unparse_expr(ex(std::move(m))), "($x ?= 1 ? 2 : 0)");
  }
  {
    ExprMatch m;
    m.subject = box(field(topic(), "n"));
    // With the flag set, the leading "(?i)" moves behind the closing slash and the slash inside is
    // escaped: (/^a\/b/i). The next arm has the flag off and stays a quoted text.
    m.arms.push_back(MatchArm{str("(?i)^a/b"), true, str("a")});
    m.arms.push_back(MatchArm{str("b"), false, str("b")});
    m.fallback = box(str("other"));
    EXPECT_EQ(unparse_expr(ex(std::move(m))), R"(( :n ?= (/^a\/b/i) ? "a" : "b" ? "b" : "other"))");
  }
}

// The second argument allows a leading flag group to move behind the closing slash. That happens
// here for groups made of "i", "m" and "s"; a group with "q", an empty one and an unclosed one
// stay in the pattern as they are.
TEST(Unparse, RegexLiterals) {
  EXPECT_EQ(write_regex_literal("a/b", false), R"((/a\/b/))");
  EXPECT_EQ(write_regex_literal("(?i)ab", true), "(/ab/i)");
  EXPECT_EQ(write_regex_literal("(?ims)ab", true), "(/ab/ims)");
  EXPECT_EQ(write_regex_literal("(?i)ab", false), "(/(?i)ab/)");
  EXPECT_EQ(write_regex_literal("(?q)ab", true), "(/(?q)ab/)");
  EXPECT_EQ(write_regex_literal("(?)ab", true), "(/(?)ab/)");
  EXPECT_EQ(write_regex_literal("(?i", true), "(/(?i/)");
}

TEST(Unparse, ConditionConnectives) {
  struct Case {
    std::string text;
    Predicate tree;
  };
  std::vector<Case> cases;
  cases.push_back({"$a || $b || $c", either(either(truth_of("a"), truth_of("b")), truth_of("c"))});
  cases.push_back({"$a || ($b || $c)", either(truth_of("a"), either(truth_of("b"), truth_of("c")))});
  // Mixing "&&" and "||" gets parentheses in both directions, whereas in arithmetic the stronger
  // operator goes without them.
  cases.push_back({"($a && $b) || $c", either(both(truth_of("a"), truth_of("b")), truth_of("c"))});
  cases.push_back({"$a || ($b && $c)", either(truth_of("a"), both(truth_of("b"), truth_of("c")))});
  cases.push_back({"$a && $b && $c", both(both(truth_of("a"), truth_of("b")), truth_of("c"))});
  cases.push_back({"($a || $b) && $c", both(either(truth_of("a"), truth_of("b")), truth_of("c"))});
  cases.push_back({"$a && ($b && $c)", both(truth_of("a"), both(truth_of("b"), truth_of("c")))});
  cases.push_back({"!$a", negate(truth_of("a"))});
  cases.push_back({"!!$a", negate(negate(truth_of("a")))});
  cases.push_back({"!($a && $b)", negate(both(truth_of("a"), truth_of("b")))});
  // "!" covers the whole comparison without parentheses, while "&&" below it needs them. In the
  // next row a single colon follows "!" directly, with no blank.
  cases.push_back({"!::a = 1", negate(cmp(prop("a"), CompareOp::Eq, num(1)))});
  cases.push_back({"!:a = 1", negate(cmp(field(topic(), "a"), CompareOp::Eq, num(1)))});
  for (const Case& c : cases) EXPECT_EQ(unparse_condition(c.tree), c.text);
}

TEST(Unparse, ComparisonsAndTheirRewrites) {
  struct Case {
    std::string text;
    Predicate tree;
  };
  std::vector<Case> cases;
  const std::vector<std::pair<CompareOp, std::string>> plain = {
      {CompareOp::Eq, "="}, {CompareOp::Ne, "!="}, {CompareOp::Lt, "<"},  {CompareOp::Le, "<="},
      {CompareOp::Gt, ">"}, {CompareOp::Ge, ">="}, {CompareOp::Contains, "*="}};
  for (const auto& [op, text] : plain) cases.push_back({"::t " + text + " $x", cmp(prop("t"), op, var("x"))});
  // Contains with a fixed text becomes a pattern with a star on both sides; with a parameter, as
  // in the rows above, it stays "*=".
  cases.push_back({R"(::t == *"ab"*)", cmp(prop("t"), CompareOp::Contains, str("ab"))});
  // Equality with a pattern is written "==", the same text as the Match row below, so both trees
  // give one spelling. Inequality becomes "!==" in the same way.
  cases.push_back({R"(::t == "a"*)", cmp(prop("t"), CompareOp::Eq, pattern({"a", std::nullopt}))});
  cases.push_back({R"(::t !== *"a")", cmp(prop("t"), CompareOp::Ne, pattern({std::nullopt, "a"}))});
  cases.push_back({R"(::t == "a"*)", cmp(prop("t"), CompareOp::Match, pattern({"a", std::nullopt}))});
  // A text on the right of Match is a regular expression and is written as one, with its flags
  // moved to the end. Under Eq the same kind of operand stays a quoted text.
  cases.push_back({"::x == (/ab+/i)", cmp(prop("x"), CompareOp::Match, str("(?i)ab+"))});
  cases.push_back({"::x !== (/a\\/b/)", cmp(prop("x"), CompareOp::NotMatch, str("a/b"))});
  cases.push_back({"::x = \"ab\"", cmp(prop("x"), CompareOp::Eq, str("ab"))});
  cases.push_back({"::x == $y", cmp(prop("x"), CompareOp::Match, var("y"))});
  for (const Case& c : cases) EXPECT_EQ(unparse_condition(c.tree), c.text);
}

// Trees the parser builds from parenthesized text where the plain rules
// would write text that reads back differently.
TEST(Unparse, GroupsWhatWouldOtherwiseReadBackDifferently) {
  std::vector<ExprCase> cases;
  cases.push_back({"($a ?? $b) + 1", arith(coalesce(var("a"), var("b")), ArithOp::Add, num(1))});
  cases.push_back({"- ($a ?? $b)", neg(coalesce(var("a"), var("b")))});
  // Without the parentheses ":n" would attach to $b alone. The negation, the value selector and
  // the index below are grouped for the same reason.
  cases.push_back({"($a + $b):n", field(arith(var("a"), ArithOp::Add, var("b")), "n")});
  cases.push_back({"(- $a):n", field(neg(var("a")), "n")});
  cases.push_back({"($a ?? $b):::k", ex(ExprValueMeta{"k", box(coalesce(var("a"), var("b")))})});
  {
    ExprIndex i;
    i.target = box(arith(var("a"), ArithOp::Mul, var("b")));
    i.selector = std::int64_t{1};
    cases.push_back({"($a * $b)[1]", ex(std::move(i))});
  }
  expect_all(cases);
  EXPECT_EQ(unparse_condition(cmp(coalesce(var("a"), var("b")), CompareOp::Eq, num(1))), "($a ?? $b) = 1");
  // Coalescing is grouped inside a connective, where a plain parameter is not.
  EXPECT_EQ(unparse_condition(both(truth_of("x"), truth(coalesce(var("a"), var("b"))))), "$x && ($a ?? $b)");
  // At the top a coalescing truth needs no parentheses.
  EXPECT_EQ(unparse_condition(truth(coalesce(var("a"), var("b")))), "$a ?? $b");
}

TEST(Unparse, AppendsIntoTheCallersBuffer) {
  std::string out = "x = ";
  // Text is added to the end with no clearing and no separator, which is why "2$a" runs together
  // below. Callers supply their own spacing.
  append_expr(arith(num(1), ArithOp::Add, num(2)), out);
  append_condition(truth_of("a"), out);
  EXPECT_EQ(out, "x = 1 + 2$a");
}

// Chains the parser builds in loops have no depth bound; writing them must
// not recurse per link.
TEST(Unparse, LongChainsDoNotExhaustTheStack) {
  // The trees are also destroyed in this test, so releasing 50000 nested children has to fit on
  // the stack as well as writing them.
  constexpr int n = 50000;
  Expr sum = num(0);
  for (int i = 1; i <= n; ++i) sum = arith(std::move(sum), ArithOp::Add, num(1));
  const std::string text = unparse_expr(sum);
  // One character for "0" and four for each " + 1": 200001 in total.
  EXPECT_EQ(text.size(), 1 + 4 * static_cast<std::size_t>(n));
  EXPECT_TRUE(text.starts_with("0 + 1 + 1"));
  EXPECT_TRUE(text.ends_with("1 + 1"));

  Predicate all = truth_of("a");
  for (int i = 0; i < n; ++i) all = both(std::move(all), truth_of("a"));
  // "$a" takes two characters and each " && $a" six, so 300002. A stray pair of parentheses would
  // change the size.
  EXPECT_EQ(unparse_condition(all).size(), 2 + 6 * static_cast<std::size_t>(n));

  // Right-nested trees only come from nested parentheses, but a deep one is
  // written without recursion too.
  Expr fields = topic();
  for (int i = 0; i < n; ++i) fields = field(std::move(fields), "f");
  // The topic itself writes nothing, and each ":f" adds two characters.
  EXPECT_EQ(unparse_expr(fields).size(), 2 * static_cast<std::size_t>(n));
  Expr right = num(1);
  for (int i = 0; i < n; ++i) right = arith(num(1), ArithOp::Sub, std::move(right));
  const std::string nested = unparse_expr(right);
  EXPECT_TRUE(nested.starts_with("1 - (1 - (1 - "));
  // Each subtraction except the outermost is a right operand and gets parentheses, so n of them
  // close with n - 1. With n = 2 the text would be "1 - (1 - 1)".
  EXPECT_TRUE(nested.ends_with("(1 - 1" + std::string(n - 1, ')')));
}

}  // namespace
}  // namespace nilvo
