// Bracket predicates: positions, ranges and conditions, the paths written
// inside them, and the nesting guard over predicate paths and label
// expressions.

#include "nilvo-syntax/tests/parser/path_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using test::branch;
using test::bracket;
using test::PathCase;

// Compared as the whole display text, so each guard tested against it must give this same message
// with no position added.
const std::string nested_too_deep = "parse error: query nested more than 64 levels deep";

// The bounds are those of a signed 64-bit integer: 9223372036854775807 is the last index taken,
// and one more is refused rather than wrapped. A plus sign is dropped from the value, so [+3]
// gives index(3), yet the out-of-range message quotes the number as written, sign included.
TEST(BracketPredicate, PositionsAndRanges) {
  const PathCase cases[] = {
      {"[0]", "index(0)"},
      {"[+3]", "index(3)"},
      {"[-1]", "index(-1)"},
      {"[9223372036854775807]", "index(9223372036854775807)"},
      {"[-9223372036854775808]", "index(-9223372036854775808)"},
      {"[9223372036854775808]", "parse error: positional index [9223372036854775808] is out of range"},
      {"[-9223372036854775809]", "parse error: positional index [-9223372036854775809] is out of range"},
      {"[+9223372036854775808]", "parse error: positional index [+9223372036854775808] is out of range"},
      {"[2..4]", "range(2..4)"},
      {"[..3]", "range(..3)"},
      {"[2..]", "range(2..)"},
      {"[..]", "range(..)"},
      {"[-3..-1]", "range(-3..-1)"},
      {"[9223372036854775806..9223372036854775807]", "range(9223372036854775806..9223372036854775807)"},
      // A range end past the signed 64-bit range would otherwise read as no bound.
      {"[9223372036854775808..]", "parse error: positional range [9223372036854775808..] is out of range"},
      {"[..-9223372036854775809]", "parse error: positional range [..-9223372036854775809] is out of range"},
      {"[99999999999999999999..1]", "parse error: positional range [99999999999999999999..1] is out of range"},
      {"[1..18446744073709551616]", "parse error: positional range [1..18446744073709551616] is out of range"},
      {"(?2)", "index(2)"},  // the parenthesized spelling
  };
  // bracket() also writes out unread tokens and depths left open, so equality here proves that the
  // rule consumed the whole text and restored its counters.
  for (const PathCase& c : cases) EXPECT_EQ(bracket(c.text), c.expected) << c.text;
}

// What the fast path does not take goes to the condition.
TEST(BracketPredicate, OtherWordsAreConditions) {
  // Each text comes close to a position without being one: a quoted digit, a range with two "..",
  // and a range whose end is a word. With a number as its end, as in [99999999999999999999..1],
  // the last would be an out-of-range error instead.
  for (const char* text : {"[\"2\"]", "[1..2..3]", "[99999999999999999999..x]"}) {
    auto tokens = lex_query_tokens(text);
    ASSERT_TRUE(tokens.has_value()) << text;
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    auto predicate = parse_bracket_predicate(parser);
    // Either outcome is accepted here. A predicate must be a condition, and a failure must not be
    // the one about a positional index.
    if (predicate) {
      EXPECT_EQ(predicate->kind(), StepFilterKind::Expr) << text;
    } else {
      EXPECT_EQ(predicate.error().message.find("positional index"), std::string::npos) << text;
    }
  }
  // The loop would also accept a failure for this text, so its exact tree is pinned separately.
  EXPECT_EQ(bracket("[\"2\"]"), "expr(literal(text \"2\"))");
}

TEST(BracketPredicate, Conditions) {
  // "&&" binds tighter than "||": a = 1 || b = 2 && c = 3 becomes or(a, and(b, c)). The operator's
  // dump depends on its right side: "==" before a pattern shows as "=", while before the sum "abc"
  // + 1 it stays "==". Spacing decides too, since "::n > 2" compares but "::x>3" is refused as a
  // sibling hop.
  const PathCase cases[] = {
      {"[::x == *\"abc\"*]", "expr(compare(=, path(property \"x\"), pattern(*, \"abc\", *)))"},
      {"[::x == \"abc\" + 1]",
       "expr(compare(==, path(property \"x\"), arith(+, literal(text \"abc\"), literal(int 1))))"},
      {"[::a = 1 || ::b = 2 && ::c = 3]",
       "expr(or(compare(=, path(property \"a\"), literal(int 1)), and(compare(=, path(property \"b\"), literal(int "
       "2)), compare(=, path(property \"c\"), literal(int 3)))))"},
      {"[/a/b]", "expr(path(step(/, name \"a\"), step(/, name \"b\")))"},
      {"[/a::n > 2]", "expr(compare(>, path(step(/, name \"a\"), property \"n\"), literal(int 2)))"},
      {"[<--(/b/*::y)]",
       "expr(path(step(<--, any, scope, [step(/, name \"b\"), step(/, any)], property \"y\")))"},
      {"[::p-->]", "expr(path(step(-->, any, property \"p\")))"},
      {"[::a=>(/b/*::c)]",
       "expr(path(step(=>, any, scope, [step(/, name \"b\"), step(/, any)], property \"a\", target \"c\")))"},
      {"[(/a|/b)::c]", "expr(path(group({1;1}, [step(/, name \"a\")], [step(/, name \"b\")]), property \"c\"))"},
      {"[//a[::b = 1]]",
       "expr(path(step(//, name \"a\", expr(compare(=, path(property \"b\"), literal(int 1))))))"},
      {"[::x = \"and\"]", "expr(compare(=, path(property \"x\"), literal(text \"and\")))"},
      // Refusals.
      {"[::x = *\"abc\"]",
       "parse error: a pattern literal after '=' is retired: the pattern comparison is '==' ('== *\"abc\"')"},
      {"[::x>3]",
       "parse error: '>' glued to what follows is the sibling hop; the comparison is spaced: '::x > 3'"},
      {"[::a = 1 and ::b = 2]", "parse error: the bare word 'and' is retired: write '&&' (or the dotted '.and.')"},
      {"[::a = 1 or ::b = 2]", "parse error: the bare word 'or' is retired: write '||' (or the dotted '.or.')"},
      {"[::x = 1", "parse error: expected ']' to close a predicate (')' for the '(?' spelling)"},
      {"[::x=>(::y)]",
       "parse error: an unscoped value match '=>(::b)' is not allowed inside a predicate (it would walk the whole "
       "arbor per node); give it a scope, '=>(/path/*::b)'"},
      {"[<--]",
       "parse error: an unscoped reverse resolution '<--' is not allowed inside a predicate (it would walk the whole "
       "arbor per node); give it a scope, '<--(/path/*::y)', or use an incoming edge '<-'"},
      {"[/a<--ref]",
       "parse error: an unscoped reverse resolution '<--' is not allowed inside a predicate (it would walk the whole "
       "arbor per node); give it a scope, '<--(/path/*::y)', or use an incoming edge '<-'"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(bracket(c.text), c.expected) << c.text;
  // The dotted word must give the same tree as "||", precedence included. The right-hand text is
  // also a case in the table above, so two equal error texts could not pass unnoticed.
  EXPECT_EQ(bracket("[::a = 1 .или. ::b = 2 && ::c = 3]"), bracket("[::a = 1 || ::b = 2 && ::c = 3]"));
}

// Inside a step's predicate the walk refusals hold even below a group, and
// outside one the same forms pass.
TEST(BracketPredicate, UnscopedWalksAreRefusedOnlyInsidePredicates) {
  EXPECT_EQ(branch("/a::x=>(::y)"), "branch(step(/, name \"a\"), step(=>, any, property \"x\", target \"y\"))");
  // rfind with start 0 can match only at the very beginning, so a result of 0 means "starts with".
  // These two lines nest a group inside a predicate and a predicate inside a group; the refusal
  // must hold in both.
  EXPECT_EQ(branch("/a[/x(/b|<--)]").rfind("parse error: an unscoped reverse resolution", 0), 0u);
  EXPECT_EQ(branch("(/b[/c<--])").rfind("parse error: an unscoped reverse resolution", 0), 0u);
  EXPECT_EQ(branch("(/b<--)"), "branch(group({1;1}, [step(/, name \"b\"), step(<--, any)]))");
  // Two brackets on one step become two separate expr entries. The walk in the second is accepted
  // because (/d::e) gives it a scope.
  EXPECT_EQ(branch("/a[/b[::c = 1]][<--(/d::e)]"),
            "branch(step(/, name \"a\", expr(path(step(/, name \"b\", expr(compare(=, path(property \"c\"), "
            "literal(int 1)))))), expr(path(step(<--, any, scope, [step(/, name \"d\")], property \"e\")))))");
}

// A path takes only the hops that belong to it and leaves the rest for its caller, shown after
// "…". In "/a > b" the spaced ">" stays unread as a comparison, whereas the glued ">>" in the last
// case is a step. There ";-a" reads as > a and "-;b" as < b.
TEST(PredicatePath, ContinuesGivenStepsAndStopsAtComparisons) {
  auto path = [](std::string_view text) {
    return test::run_path_rule(text, [](QueryParser& p) { return parse_predicate_path(p); });
  };
  EXPECT_EQ(path("/a/b"), "path(step(/, name \"a\"), step(/, name \"b\"))");
  EXPECT_EQ(path("/a > b"), "path(step(/, name \"a\")) …Gt { spaced: true, before: true }");
  // With no property before it, the arrow is not consumed: the path is empty and the token
  // remains.
  EXPECT_EQ(path("-->"), "path() …Resolve");
  EXPECT_EQ(path("::p-->x/y::z"), "path(step(-->, any, label \"x\", property \"p\"), step(/, name \"y\"), property \"z\")");
  EXPECT_EQ(path(";-a-;b>>c<<d"),
            "path(step(>, name \"a\"), step(<, name \"b\"), step(>>, name \"c\"), step(<<, name \"d\"))");
}

// The depth is preset by hand to reach the limit without a long text. The one step of "/a" needs
// one level: from 63 it reaches 64 and passes, from 64 it would be the 65th and is refused.
TEST(PredicatePath, TheNestingGuardCountsEachElement) {
  auto tokens = lex_query_tokens("/a");
  ASSERT_TRUE(tokens.has_value());
  for (std::uint64_t open : {63u, 64u}) {
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    parser.nesting_depth = open;
    auto path = parse_predicate_path(parser);
    EXPECT_EQ(path.has_value(), open == 63) << open;
    if (!path) {
      EXPECT_EQ(path.error().display(), nested_too_deep);
    }
    // The preset depth must return after success and after failure alike. The shared runner cannot
    // check this, as it starts from zero and expects zero.
    EXPECT_EQ(parser.nesting_depth, open);
  }
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Predicates inside predicate paths, groups in groups, label expressions:
// each runs into the one guard with its one message, and every depth comes
// back (the helper checks).
TEST(NestingGuard, BoundsPathsPredicatesGroupsAndLabels) {
  // For n = 2 this builds "/a[/b[/b]]", so n counts the brackets open at the deepest point.
  const auto nested_predicates = [](int n) { return "/a" + repeat("[/b", n) + repeat("]", n); };
  EXPECT_EQ(branch(nested_predicates(3)).rfind("branch(step(/, name \"a\", expr(path(step(/, name \"b\"", 0), 0u);
  EXPECT_EQ(branch(nested_predicates(70)), nested_too_deep);

  const auto nested_groups = [](int n) { return repeat("(", n) + "/a" + repeat(")", n); };
  EXPECT_EQ(branch(nested_groups(30)).rfind("branch(group({1;1}, [group({1;1}, [", 0), 0u);
  EXPECT_EQ(branch(nested_groups(70)), nested_too_deep);

  const auto negated_label = [](int n) { return "->(" + repeat("!", n) + "a)"; };
  // Negations fold in pairs: two "!" leave plain a, three leave one negation. The 70 below are
  // still refused, so folding does not spare them from the guard.
  EXPECT_EQ(branch(negated_label(2)), "branch(step(->, any, labels [[a]]))");
  EXPECT_EQ(branch(negated_label(3)), "branch(step(->, any, labels [[!a]]))");
  EXPECT_EQ(branch(negated_label(70)), nested_too_deep);

  // Redundant parentheses leave no trace in the tree: ten pairs around "a || b" still give the
  // single alternative list [a, b]. They count toward the nesting all the same, as the 70 pairs
  // show.
  const auto grouped_label = [](int n) { return "->(" + repeat("(", n) + "a || b" + repeat(")", n) + ")"; };
  EXPECT_EQ(branch(grouped_label(10)), "branch(step(->, any, labels [[a, b]]))");
  EXPECT_EQ(branch(grouped_label(70)), nested_too_deep);

  // Trait tests in angle brackets have negations of their own, which must run into the same limit.
  const auto nested_traits = [](int n) { return "/a<" + repeat("!", n) + "x>"; };
  EXPECT_EQ(branch(nested_traits(70)), nested_too_deep);
}

}  // namespace
}  // namespace nilvo
