// Token expectations and the sides of shell-style interpolation holes.

#include "nilvo-syntax/tests/parser/expression_cases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// A match needs more than the kind. Name tokens must agree in text and in both flags, `gt` and
// `question` in their flags, `quant` in its bounds, and `following_siblings` in its character. In
// the rows, `quant(1, 3)` therefore refuses `quant(1, std::nullopt)`.
TEST(ExpectToken, MatchesKindAndTheDataTheKindCarries) {
  struct ExpectCase {
    Token expected;
    Token found;
    bool matches;
  };
  const ExpectCase cases[] = {
      {Token::simple(TokenKind::Semi), Token::simple(TokenKind::Semi), true},
      {Token::simple(TokenKind::Semi), Token::simple(TokenKind::RParen), false},
      {Token::name("x", false, true), Token::name("x", false, true), true},
      {Token::name("x", false, true), Token::name("x", false, false), false},
      {Token::name("x", false, true), Token::name("x", true, true), false},
      {Token::name("x", false, true), Token::name("y", false, true), false},
      {Token::gt(true, true), Token::gt(true, false), false},
      {Token::question(true), Token::question(true), true},
      {Token::question(true), Token::question(false), false},
      {Token::quant(1, 3), Token::quant(1, std::nullopt), false},
      {Token::following_siblings(U'?'), Token::following_siblings(U'!'), false},
      {Token::capsa(".a"), Token::capsa(".a"), true},
  };
  for (const ExpectCase& c : cases) {
    const Token tokens[] = {c.found};
    QueryParser parser = make_query_parser(tokens, {}, nullptr);
    auto result = expect_token(parser, c.expected, "';' to end the definition");
    EXPECT_EQ(result.has_value(), c.matches) << token_debug(c.expected) << " vs " << token_debug(c.found);
    // A match consumes one token, so the position goes from 0 to 1. A refusal leaves it at 0, and
    // a caller can still try another rule on the same token.
    EXPECT_EQ(parser.position, c.matches ? 1u : 0u);
    if (!result) {
      // The third argument of `expect_token` is the tail of the message after "expected ". Neither
      // the expected nor the found token is named in it.
      EXPECT_EQ(result.error(), parse_error("expected ';' to end the definition"));
    }
  }
  // With no tokens left the call returns the same kind of refusal, so end of input needs no
  // separate check by the caller.
  QueryParser empty = make_query_parser({}, {}, nullptr);
  auto at_end = expect_token(empty, Token::simple(TokenKind::RParen), "')' to close a group");
  ASSERT_FALSE(at_end.has_value());
  EXPECT_EQ(at_end.error().message, "expected ')' to close a group");
}

// The parser holds no tokens of its own: the text to read comes in as `side`, while `full` is what
// error messages quote between "${" and "}". Declaring "p" lets the `$p` row read as a parameter.
// `bare_text` decides whether a lone word is a text literal or is refused as an unknown command.
std::string hole_side(std::string_view side, std::string_view full, bool bare_text) {
  QueryParser parser = make_query_parser({}, {}, nullptr);
  parser.parameters = {"p"};
  auto result = parse_hole_side(parser, side, full, bare_text);
  if (!result) return "error: " + result.error().display();
  return dump_tree(*result);
}

TEST(HoleSide, OneValueExpressionPerSide) {
  struct SideCase {
    const char* side;
    const char* full;
    bool bare_text;
    const char* shown;
  };
  // Errors from lexing or parsing the side keep their own prefix inside the wrapper, as in "in
  // '${n:-$0}': parse error: ...". Refusals by the hole rule itself, such as leftover tokens in "1
  // 2", carry the outer prefix alone.
  const SideCase cases[] = {
      {"unknown", "name:-unknown", true, "literal(text \"unknown\")"},
      {"unknown", "name:?unknown", false,
       "error: parse error: in '${name:?unknown}': parse error: 'unknown' is not a command; a bare word in a body names one: quote a string \"unknown\""},
      {"::m + 1", "n:-::m + 1", true, "arith(+, path(property \"m\"), literal(int 1))"},
      {"$p", "n:-$p", true, "param(\"p\")"},
      {"(::m | upper)", "n:-(::m | upper)", true, "piped(path(property \"m\"), cmd(\"upper\"))"},
      {"::m | upper", "n:-::m | upper", true,
       "error: parse error: in '${n:-::m | upper}': a bash operator and a pipe tail are one or the other in a hole "
       "(parenthesize the piped expression)"},
      {"1 2", "n:-1 2", true, "error: parse error: in '${n:-1 2}': each side of ':?' / ':-' holds one value expression"},
      {"$0", "n:-$0", true, "error: parse error: in '${n:-$0}': parse error: capture references are 1-based ('$1')"},
      {"a && b", "n:-a && b", true,
       "error: parse error: in '${n:-a && b}': each side of ':?' / ':-' holds one value expression"},
      {"a&&b", "n:-a&&b", true,
       "error: parse error: in '${n:-a&&b}': lex error: '&&' is an operator and takes a space on both sides: write "
       "' && '"},
  };
  for (const SideCase& c : cases) EXPECT_EQ(hole_side(c.side, c.full, c.bare_text), c.shown) << c.side;
}

TEST(HoleSide, NestsBelowTheEnclosingParser) {
  QueryParser parser = make_query_parser({}, {}, nullptr);
  // 64 is the limit, so even the literal "1" does not fit. If the side were parsed from depth
  // zero, nested holes would escape the guard.
  parser.nesting_depth = 64;
  auto result = parse_hole_side(parser, "1", "n:-1", true);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "in '${n:-1}': parse error: query nested more than 64 levels deep");
}

}  // namespace
}  // namespace nilvo
