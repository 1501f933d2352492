// Interpolation holes: the glued ":-" and ":?" operators, the pipe tail, the
// one-expression rule and the wrapping of inner errors, read through the
// hole rule and through interpolated strings.

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/tests/parser/expression_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using test::expression;
using test::parse_failure;
using test::RuleCase;

// One hole's text as the part it gives, shown inside an "interp" of its own.
std::string hole(std::string_view text, std::vector<std::string> parameters = {}) {
  // The parser gets no tokens of its own, since the hole's text is handed to the rule separately.
  // The definition table is empty too, so no fragment name resolves in these tests.
  QueryParser parser = make_query_parser({}, {}, nullptr);
  parser.parameters = std::move(parameters);
  auto part = parse_interpolation_hole(parser, text);
  // Checked before the error return, so the depth must be back at 0 after a refused hole as well
  // as after a good one.
  EXPECT_EQ(parser.nesting_depth, 0u) << text;
  if (!part) return "error: " + part.error().display();
  // dump_tree is given an expression, not a single part, which is why every expected text starts
  // with "interp(".
  ExprInterp interp;
  interp.parts.push_back(std::move(*part));
  return dump_tree(Expr(std::move(interp)));
}

void check_holes(std::initializer_list<RuleCase> cases) {
  for (const RuleCase& c : cases) EXPECT_EQ(hole(c.query), c.shown) << c.query;
}

// After ":-" a bare word is text, while "::b" or a parenthesized pipe is read as an expression.
// After ":?" comes a message: it is trimmed, and a blank one counts as none. Blanks before the
// operator are refused, including the wide space U+3000. In "::a:?x:-y" the ":?" comes first, so
// "x:-y" is all message.
TEST(InterpolationHoles, GluedOperators) {
  check_holes({
      {"::a:-anon", "interp(default(path(property \"a\"), literal(text \"anon\")))"},
      {"::a:-::b", "interp(default(path(property \"a\"), path(property \"b\")))"},
      {"::id:? missing id ", "interp(strict(path(property \"id\"), \"missing id\"))"},
      {"::id:?  ", "interp(strict(path(property \"id\")))"},
      {"::id:?", "interp(strict(path(property \"id\")))"},
      // The first operator is taken; the rest is the message.
      {"::a:?x:-y", "interp(strict(path(property \"a\"), \"x:-y\"))"},
      {"::n:-(::m | upper)", "interp(default(path(property \"n\"), piped(path(property \"m\"), cmd(\"upper\"))))"},
      {"::a :- anon", parse_failure("in '${::a :- anon}': ':-' glues to its expression (`${expr:-...}`)")},
      {"::a\u3000:?x", parse_failure("in '${::a\u3000:?x}': ':?' glues to its expression (`${expr:?...}`)")},
      {":-b", parse_failure("in '${:-b}': ':-' glues to its expression (`${expr:-...}`)")},
      {"::n:-::m | upper", parse_failure("in '${::n:-::m | upper}': a bash operator and a pipe tail are one or the "
                                         "other in a hole (parenthesize the piped expression)")},
      {"::a:-1 2", parse_failure("in '${::a:-1 2}': each side of ':?' / ':-' holds one value expression")},
      // The expression side is no bare-text side: a word there names a command.
      {"colour:-x", parse_failure("in '${colour:-x}': parse error: 'colour' is not a command; a bare word in a body "
                                  "names one: quote a string \"colour\"")},
  });
}

// The search for an operator passes over quotes and brackets, so "a:-b" in quotes stays one
// literal. In "$.x:::k" the three colons are taken as one run, and the text reads as a meta
// access, not as an operator.
TEST(InterpolationHoles, OperatorsHideInQuotesBracketsAndColonRuns) {
  check_holes({
      {"'a:-b'", "interp(literal(text \"a:-b\"))"},
      {"upper('x:?y')", "interp(piped(literal(text \"x:?y\"), cmd(\"upper\")))"},
      {"$.v[\"a:-b\"]", "interp(index(\"a:-b\", recall($.v)))"},
      {"$.x:::k", "interp(value-meta(\"k\", recall($.x)))"},
      // No operator at depth 0: the colon run is skipped, the rest is read whole.
      {"::x::y", parse_failure("in '${::x::y}': an interpolation hole holds one value expression (with an optional "
                               "pipe tail or glued ':?' / ':-')")},
  });
}

// A tail may hold several commands, an aggregate or a filter, and each becomes one more stage of
// the same "piped" node. A push is refused there, and so is a second expression without a pipe
// between.
TEST(InterpolationHoles, PipeTails) {
  check_holes({
      {"::x | upper", "interp(piped(path(property \"x\"), cmd(\"upper\")))"},
      {"::a | upper | lower", "interp(piped(path(property \"a\"), cmd(\"upper\"), cmd(\"lower\")))"},
      {"::x @| count", "interp(piped(path(property \"x\"), agg(\"count\")))"},
      {"::a | [::b = 1]",
       "interp(piped(path(property \"a\"), filter(compare(=, path(property \"b\"), literal(int 1)))))"},
      {"::x | .name", parse_failure("in '${::x | .name}': parse error: a pipe inside an expression transforms a "
                                    "value; pushes belong to real capsae (use a command)")},
      {"::x | .", parse_failure("in '${::x | .}': parse error: a pipe inside an expression transforms a value; "
                                "pushes belong to real capsae (use a command)")},
      {"::x ::y", parse_failure("in '${::x ::y}': an interpolation hole holds one value expression (with an "
                                "optional pipe tail or glued ':?' / ':-')")},
      {"::x |", parse_failure("in '${::x |}': parse error: expected a command name after '|'")},
      {"::x | colour", parse_failure("in '${::x | colour}': not yet supported: pipeline command 'colour'")},
  });
  // The inner error keeps its own prefix within the wrapped one, so "parse error:" appears twice.
  EXPECT_EQ(hole("::x | &f"), "error: parse error: in '${::x | &f}': parse error: unknown fragment '&f'");
}

// Lexer and parser errors get the same "in '${…}'" wrapping, which quotes the hole's text. An
// empty hole is an error too, not an empty string.
TEST(InterpolationHoles, InnerErrorsAreWrapped) {
  check_holes({
      {"::x | \"a", parse_failure("in '${::x | \"a}': lex error: unterminated quoted name (\"\u2026)")},
      {"", parse_failure("in '${}': parse error: expected a value or path in a predicate, found None")},
  });
  // The enclosing definition's parameters stay visible inside the hole.
  EXPECT_EQ(hole("$p"), parse_failure("in '${$p}': parse error: expected '*N', '.name', '_', '-', or 'ord' after '$' "
                                      "in an operand"));
  // The text is the same as in the refusal above, and only the parameter list differs. "$p" is
  // accepted because the name is known to the hole's parser.
  EXPECT_EQ(hole("$p", {"p"}), "interp(param(\"p\"))");
}

// Here the holes are found within a whole string. The text between them is kept as parts of its
// own, blanks included: " and " stands between the two holes. A bad hole fails the entire string,
// with the same message as when it is read alone.
TEST(InterpolationHoles, InInterpolatedStrings) {
  for (const RuleCase& c : std::initializer_list<RuleCase>{
           {"\"a${::b}c\"", "interp(\"a\", path(property \"b\"), \"c\")"},
           {"\"${::a:-anon} and ${::id:?no id}\"",
            "interp(default(path(property \"a\"), literal(text \"anon\")), \" and \", strict(path(property \"id\"), "
            "\"no id\"))"},
           {"\"x${::a :- b}\"", parse_failure("in '${::a :- b}': ':-' glues to its expression (`${expr:-...}`)")},
       }) {
    EXPECT_EQ(expression(c.query), c.shown) << c.query;
  }
}

}  // namespace
}  // namespace nilvo
