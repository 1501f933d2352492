// Range literals: "1..5", "1..10..2", "1..(n + 1)", "(a)..(b)..2".

#include "nilvo-syntax/src/parser/expressions.hpp"

#include <charconv>
#include <utility>
#include <vector>

namespace nilvo {

// Gives no value for empty text, a lone sign, any character that is not a digit, or a number
// outside 64 bits.
std::optional<std::int64_t> read_signed_integer_text(std::string_view text) noexcept {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // from_chars would accept a minus itself, so without this test "+-5" would be read as -5 once
  // the plus is gone.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read with the sign so that -9223372036854775808 fits.
  std::int64_t value = 0;
  // A leading "+" is left off because from_chars does not accept one.
  const std::string_view whole = negative ? text : digits;
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
  if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  return value;
}

namespace {

Expr integer_literal(std::int64_t value) { return Expr(ExprLiteral{Value::integer(value)}); }

}  // namespace

std::expected<Expr, QueryError> parse_range_bounds(QueryParser& parser, Expr start,
                                                   std::span<const std::string_view> pieces) {
  // A copy, because a step found after a parenthesised end is appended while the loop runs; the
  // loop therefore compares with the current size on each round.
  std::vector<std::string_view> remaining(pieces.begin(), pieces.end());
  std::vector<Expr> bounds;
  for (std::size_t i = 0; i < remaining.size(); ++i) {
    const std::string_view piece = remaining[i];
    if (!piece.empty()) {
      const std::optional<std::int64_t> value = read_signed_integer_text(piece);
      if (!value) {
        return std::unexpected(
            parse_error("a range's bound is an integer: '" + std::string(piece) + "' is not one"));
      }
      bounds.push_back(integer_literal(*value));
    } else {
      // An empty piece takes its bound from the tokens, so the parser must already stand at the
      // "(" here.
      if (!parser.next_is(TokenKind::LParen)) {
        return std::unexpected(
            parse_error("a range's bound is an integer or a parenthesized expression: 1..5, 1..(n + 1)"));
      }
      parser.advance();
      auto bound = parse_expression(parser);
      if (!bound) return bound;
      if (auto closed = expect_token(parser, Token::simple(TokenKind::RParen), "')' to close the range's bound");
          !closed) {
        return std::unexpected(std::move(closed.error()));
      }
      bounds.push_back(std::move(*bound));
      // "1..(n)..2": a step glued after a parenthesized end.
      const Token* t = parser.peek();
      // In "1..(n)..2" the only piece is empty; after "(n)" the token "..2" adds the piece "2",
      // and the next round makes it the step. A bare ".." adds an empty piece, so "(m)" can
      // follow. Requiring exactly one bound so far stops a third part from being glued on.
      if (i + 1 == remaining.size() && bounds.size() == 1 && t != nullptr && t->kind == TokenKind::Name &&
          !t->quoted && t->text.starts_with("..")) {
        const std::string_view rest = std::string_view(t->text).substr(2);
        // If the text after the dots is no integer, the token stays unread and the range ends
        // without a step.
        if (rest.empty() || read_signed_integer_text(rest)) {
          parser.advance();
          remaining.push_back(rest);
        }
      }
    }
  }
  if (bounds.empty()) return std::unexpected(parse_error("a range needs its end: 1..5"));
  // Reached by "(a)..1..2..3", whose pieces arrive here without a limit on their number.
  if (bounds.size() > 2) return std::unexpected(parse_error("a range has at most three parts: start..end..step"));
  ExprRange range;
  range.start = make_expr(std::move(start));
  range.end = make_expr(std::move(bounds[0]));
  // With a single bound the step stays unset; no default is filled in here.
  if (bounds.size() == 2) range.step = make_expr(std::move(bounds[1]));
  return Expr(std::move(range));
}

}  // namespace nilvo
