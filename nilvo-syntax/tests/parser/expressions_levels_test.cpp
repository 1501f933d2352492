// The precedence levels over operands: multiplicative and additive chains,
// comparisons with glob patterns, connectives, coalescing, conditionals and
// value matches.

#include "nilvo-syntax/tests/parser/expression_cases.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using test::condition;
using test::expression;
using test::parse_failure;
using test::RuleCase;
using test::value_expression;

// Expected outcome for a one-character operator with a missing space. The ">" comparison has
// longer messages of its own, so its rows spell them out.
std::string spacing(char op) {
  const std::string o(1, op);
  return parse_failure("'" + o + "' is an operator and takes a space on both sides: write ' " + o + " '");
}

// These rows go through the expression entry, which returns after one complete expression and
// leaves the rest to its caller. Trailing tokens therefore appear as "<stops at token N>" and not
// as an error.
TEST(ExpressionLevels, ArithmeticChains) {
  // Operators of one level group to the left: "8 - 2 - 1" is (8 - 2) - 1 = 5, not 7, and "2 * 3
  // mod 4" is (2 * 3) mod 4 = 2. Unary minus binds tighter than "*", so "- ::a * 2" multiplies the
  // negated path. A glued "-1" becomes part of the literal. In the rows that stop at token 2, "::"
  // and "a" are tokens 0 and 1.
  const RuleCase cases[] = {
      {"8 - 2 - 1", "arith(-, arith(-, literal(int 8), literal(int 2)), literal(int 1))"},
      {"1 + 2 * 3", "arith(+, literal(int 1), arith(*, literal(int 2), literal(int 3)))"},
      {"2 * 3 mod 4", "arith(mod, arith(*, literal(int 2), literal(int 3)), literal(int 4))"},
      {"::a idiv 2 div 3", "arith(div, arith(idiv, path(property \"a\"), literal(int 2)), literal(int 3))"},
      {"::a x ::b", "arith(x, path(property \"a\"), path(property \"b\"))"},
      {"1 - -1", "arith(-, literal(int 1), literal(int -1))"},
      {"- ::a * 2", "arith(*, neg(path(property \"a\")), literal(int 2))"},
      // A quoted operator is a string, and a second operand is the caller's.
      {"::a \"*\" ::b", "path(property \"a\") <stops at token 2>"},
      {"::a ::b", "path(property \"a\") <stops at token 2>"},
      {"::a +5", spacing('+')},
      {"::a *2", spacing('*')},
      {"::x -.5", spacing('-')},
      // The lexer glued the "-" to the key; the written-back left side shows it.
      {"::x- 5", spacing('-')},
  };
  for (const RuleCase& c : cases) EXPECT_EQ(expression(c.query), c.shown) << c.query;
}

// A glob star and a multiplication sign are the same character, so the rows check what settles the
// reading: the operator before it, the strings beside it, and whether the right side goes on as
// arithmetic.
TEST(ExpressionLevels, Comparisons) {
  // Covers a right side made of stars alone, with no string to anchor them, whether one star or
  // two.
  const std::string lone_star = parse_failure(
      "a lone '*' is not a pattern — attach it to a string (*\"...\"*, \"...\"*), quote it ('*') to compare against "
      "the literal star, or test existence with the bare key");
  // Raised when something that is neither star nor string is glued to a pattern, as in *"a"b, or
  // when two strings touch without a star between them. A spaced operand after the pattern is left
  // unread instead, as in the row that stops at token 5.
  const std::string segment = parse_failure("a pattern segment must be a quoted string or the glob star");
  // A string with a hole is refused once the right side is being read as a pattern, whether it
  // comes first after the star or follows another string.
  const std::string hole = parse_failure(
      "a pattern segment must be a literal string — an interpolated \"${...}\" hole cannot glob; use == with a "
      "path for a dynamic pattern");
  // In the dump, a pattern comparison shows "=" or "!=" with a `pattern(...)` on the right,
  // although the query wrote "==" or "!==". Even "abc" without a star becomes a pattern after
  // "==". If arithmetic follows the string, as in "abc" + 1, the right side is a value and the
  // dump keeps "==". A single "=" compares with a literal, and putting a star pattern or a regex
  // after it is refused with the spelling to use. Dotted words give the same trees as the signs.
  const RuleCase cases[] = {
      {"::x == *\"abc\"*", "compare(=, path(property \"x\"), pattern(*, \"abc\", *))"},
      {"::x !== \"a\"*", "compare(!=, path(property \"x\"), pattern(\"a\", *))"},
      {"::x == \"a\"*\"b\"*", "compare(=, path(property \"x\"), pattern(\"a\", *, \"b\", *))"},
      {"::x == \"abc\"", "compare(=, path(property \"x\"), pattern(\"abc\"))"},
      {"::x == \"abc\" + 1", "compare(==, path(property \"x\"), arith(+, literal(text \"abc\"), literal(int 1)))"},
      {"::x == \"a\" * 2", "compare(==, path(property \"x\"), arith(*, literal(text \"a\"), literal(int 2)))"},
      {"::x = \"abc\"", "compare(=, path(property \"x\"), literal(text \"abc\"))"},
      {"::x == *\"a\" ::b", "compare(=, path(property \"x\"), pattern(*, \"a\")) <stops at token 5>"},
      {"::x = *\"abc\"",
       parse_failure("a pattern literal after '=' is retired: the pattern comparison is '==' ('== *\"abc\"')")},
      {"::x != *\"a\"",
       parse_failure("a pattern literal after '!=' is retired: the pattern comparison is '!==' ('!== *\"a\"')")},
      {"::x == *", lone_star},
      {"::x == * *", lone_star},
      {"::x == *\"a\"b", segment},
      {"::x == *\"a\"\"b\"", segment},
      {"::x == *\"${v}\"", hole},
      {"::x == \"a\" \"${v}\"", hole},
      {"::x = (/a/)", parse_failure("'= (/…/)' is retired: the pattern comparison is '== (/…/)'")},
      {"::x != (/a/)", parse_failure("'!= (/…/)' is retired: the pattern comparison is '!== (/…/)'")},
      {"::x ==", parse_failure("expected a value or path in a predicate, found None")},
      {"::x > 3", "compare(>, path(property \"x\"), literal(int 3))"},
      {"::x < 3", "compare(<, path(property \"x\"), literal(int 3))"},
      {"::x <= 3", "compare(<=, path(property \"x\"), literal(int 3))"},
      {"::x *= \"a\"", "compare(*=, path(property \"x\"), literal(text \"a\"))"},
      {"::x>3", parse_failure("'>' glued to what follows is the sibling hop; the comparison is spaced: '::x > 3'")},
      {"::x> 3", parse_failure("'>' is an operator and takes a space on both sides: write ' > ' (the sibling hop is "
                               "glued to its name: '>name')")},
      {"::x .ge. 3", "compare(>=, path(property \"x\"), literal(int 3))"},
      {"::x .τουλάχιστον. 3", "compare(>=, path(property \"x\"), literal(int 3))"},
      {"::x .менее. 3", "compare(<, path(property \"x\"), literal(int 3))"},
      {"::x .nonsup. 3", "compare(<=, path(property \"x\"), literal(int 3))"},
      {"::x .μεγαλυτερο. 3", "compare(>, path(property \"x\"), literal(int 3))"},
      // Quoted, or in another case, a dotted word is no operator.
      {"::x \".ge.\" 3", "path(property \"x\") <stops at token 2>"},
      {"::x .GE. 3", "path(property \"x\") <stops at token 2>"},
  };
  // Uses the condition entry, which also accepts a path with no comparison. That is why a word
  // that is no operator leaves a bare path and a stop position, not an error.
  for (const RuleCase& c : cases) EXPECT_EQ(condition(c.query), c.shown) << c.query;
}

// Sign and dotted spellings must produce identical trees, so later stages cannot tell which one
// was written. That is why several rows share one expected string.
TEST(ExpressionLevels, Connectives) {
  // `&&` binds tighter than `||`, so the query means a = 1 or (b = 2 and c = 3). Reading strictly
  // left to right would put the `or` inside the `and`.
  const std::string tree =
      "or(compare(=, path(property \"a\"), literal(int 1)), and(compare(=, path(property \"b\"), literal(int 2)), "
      "compare(=, path(property \"c\"), literal(int 3))))";
  // Negation covers the whole comparison: "! ::a = 1" is not (a = 1), and not a comparison of a
  // negated path with 1.
  const std::string negated = "not(compare(=, path(property \"a\"), literal(int 1)))";
  // Chains of one connective group to the left. The retired bare words are caught both in front of
  // an operand and between operands, including after a valid `||`. Quoted, the same word is an
  // ordinary string, as in the last row.
  const RuleCase cases[] = {
      {"::a = 1 || ::b = 2 && ::c = 3", tree},
      {"::a = 1 .или. ::b = 2 .и. ::c = 3", tree},
      {"::a = 1 .vel. ::b = 2 .και. ::c = 3", tree},
      {"! ::a = 1", negated},
      {".not. ::a = 1", negated},
      {".όχι. ::a = 1", negated},
      {"! ! ::a", "not(not(path(property \"a\")))"},
      {"::a && ::b && ::c", "and(and(path(property \"a\"), path(property \"b\")), path(property \"c\"))"},
      {"::a = 1 and ::b = 2", parse_failure("the bare word 'and' is retired: write '&&' (or the dotted '.and.')")},
      {"::a || ::b or ::c", parse_failure("the bare word 'or' is retired: write '||' (or the dotted '.or.')")},
      {"not ::a", parse_failure("the bare word 'not' is retired: write '!' (or the dotted '.not.')")},
      {"::a = \"and\"", "compare(=, path(property \"a\"), literal(text \"and\"))"},
  };
  for (const RuleCase& c : cases) EXPECT_EQ(condition(c.query), c.shown) << c.query;
}

TEST(ExpressionLevels, CoalescingConditionalsAndValueMatches) {
  const RuleCase cases[] = {
      {"::a ?? ::y", "coalesce(path(property \"a\"), path(property \"y\"))"},
      {"::a = 1 ?? ::y", "coalesce(parens(compare(=, path(property \"a\"), literal(int 1))), path(property \"y\"))"},
      {"::a ?? ::b ?? ::c", "coalesce(path(property \"a\"), coalesce(path(property \"b\"), path(property \"c\")))"},
      {"::a", "path(property \"a\")"},
      {"::a = 1", "parens(compare(=, path(property \"a\"), literal(int 1)))"},
      {"::x ? 1 : ::y ? 2 : 3",
       "cond(path(property \"x\"), literal(int 1), cond(path(property \"y\"), literal(int 2), literal(int 3)))"},
      {"::a > 1 ? (::b ? 1 : 2) : 3",
       "cond(compare(>, path(property \"a\"), literal(int 1)), cond(path(property \"b\"), literal(int 1), "
       "literal(int 2)), literal(int 3))"},
      {"::n ?= 1 ? \"one\" : 2 ? \"two\" : \"many\"",
       "match(path(property \"n\"), when(literal(int 1), literal(text \"one\")), when(literal(int 2), literal(text "
       "\"two\")), literal(text \"many\"))"},
      {"::a ?= (/x/) ? 1 : 2", "match(path(property \"a\"), when-regex(literal(text \"x\"), literal(int 1)), "
                               "literal(int 2))"},
      {"::n ?= 1", parse_failure("a value match needs at least one arm:                      '(x ?= k ? r : else)'")},
      {"::n ?= (/^a/) ? 1 : (/^b/)",
       parse_failure("a value match needs a final else after the                              regex arm: '(x ?= "
                     "~(pat) ? r : else)'")},
      {"::a = 1 ?= 1 ? 2 : 3",
       parse_failure("the value match compares a VALUE: '(x ?= k ? r : else)'                      — a boolean "
                     "condition belongs to the plain conditional")},
      {"::a = 1 ?\"y\" : \"n\"", spacing('?')},
      {"::n ?= 1 ?2 : 3", spacing('?')},
      {"::a ? 1 2", parse_failure("expected ':' between the conditional's branches")},
      {"::n ?= 1 ? 2 3", parse_failure("expected ':' after a value-match arm")},
      {"::a ? 1 :", parse_failure("expected a value or path in a predicate, found None")},
  };
  // A missing branch at the end of input is reported by the operand rule, so its message speaks of
  // a value or path and not of the conditional.
  for (const RuleCase& c : cases) EXPECT_EQ(value_expression(c.query), c.shown) << c.query;
}

// The spaced-colon check of a conditional, met with a colon token that no
// operand has taken as a field selector.
TEST(ExpressionLevels, ConditionalColonSpacing) {
  // The tokens spell "::a ? 1:2". The question mark is marked as spaced so that its own spacing
  // check passes and the colon, marked as unspaced, is the one to be refused. Digits are given as
  // name tokens, which the operand rule turns into numbers.
  const Token tokens[] = {Token::simple(TokenKind::ColonColon), Token::name("a", false, true),
                          Token::question(true),               Token::name("1", false, false),
                          Token::colon(false),                 Token::name("2", false, false)};
  QueryParser parser = make_query_parser(tokens, {}, nullptr);
  auto result = parse_value_expression(parser);
  ASSERT_FALSE(result.has_value());
  // Reads the bare message, so the text is written out here: `spacing` would add the "error: parse
  // error: " prefix.
  EXPECT_EQ(result.error().message, "':' is an operator and takes a space on both sides: write ' : '");
}

}  // namespace
}  // namespace nilvo
