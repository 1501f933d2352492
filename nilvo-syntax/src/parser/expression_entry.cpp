// The expression entry, its guarded wrappers, the sides of shell-style
// interpolation holes and the one way a rule demands a token.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/doors.hpp"
#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Kinds whose tokens carry data that an expectation must match as well.
bool carries_data(TokenKind kind) noexcept {
  // Kinds listed here are compared as whole tokens by expect_token, the others by kind alone. A
  // new kind whose tokens differ in content belongs in this list, or expect_token will accept it
  // with other content.
  switch (kind) {
    case TokenKind::Gt:
    case TokenKind::Lt:
    case TokenKind::FollowingSiblings:
    case TokenKind::PrecedingSiblings:
    case TokenKind::Question:
    case TokenKind::Colon:
    case TokenKind::AppendPipe:
    case TokenKind::Quant:
    case TokenKind::Capsa:
    case TokenKind::Regex:
    case TokenKind::Subst:
    case TokenKind::Name:
    case TokenKind::Interp:
    case TokenKind::Shell:
      return true;
    default:
      return false;
  }
}

QueryError hole_error(std::string_view full_text, std::string_view what) {
  std::string message = "in '${";
  message += full_text;
  message += "}': ";
  message += what;
  return parse_error(std::move(message));
}

}  // namespace

std::expected<void, QueryError> expect_token(QueryParser& parser, const Token& expected,
                                             std::string_view description) {
  const Token* t = parser.peek();
  const bool matches = t != nullptr && t->kind == expected.kind && (!carries_data(t->kind) || *t == expected);
  // Nothing is consumed on a mismatch, so the parser still stands on the unexpected token, or at
  // the end.
  if (!matches) return std::unexpected(parse_error("expected " + std::string(description)));
  parser.advance();
  return {};
}

std::expected<Expr, QueryError> parse_expression(QueryParser& parser) {
  // The order of the three steps sets the precedence: for "2 + 3 * 4" the chain after 2 meets "+"
  // and stops, and the additive step then reads "3 * 4" as one term.
  std::expected<Expr, QueryError> primary = parse_guarded_unary(parser);
  if (!primary) return primary;
  auto chain = parse_multiplicative_chain(parser, std::move(*primary));
  if (!chain) return chain;
  return parse_additive(parser, std::move(*chain));
}

std::expected<Step, QueryError> parse_guarded_step(QueryParser& parser) {
  // The guard has to be a named local, since the depth drops again when it is destroyed, after the
  // path element has been read.
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return parse_path_element(parser);
}

std::expected<Expr, QueryError> parse_guarded_unary(QueryParser& parser) {
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return parse_primary(parser);
}

std::expected<Expr, QueryError> parse_hole_side(QueryParser& parser, std::string_view side_text,
                                                std::string_view full_text, bool bare_text_mode) {
  auto lexed = lex_query_tokens(side_text);
  if (!lexed) return std::unexpected(wrap_interpolation_error(full_text, lexed.error()));
  const std::vector<Token>& tokens = *lexed;

  // A pipe at the top of the side would make the hole a pipe tail as well.
  std::uint64_t depth = 0;
  // "((! a | b ))" passes: the opening token brings the depth to 2, the pipe is met inside, and
  // the two closing ones bring it back to 0.
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::LParen || t.kind == TokenKind::MarkOpen) {
      ++depth;
    } else if (t.kind == TokenKind::IdAnchorOpen) {
      depth += 2;  // "((!" is closed by two ")"
    } else if (t.kind == TokenKind::RParen) {
      // A surplus ")" must not wrap the unsigned depth around, which would hide a later pipe.
      if (depth > 0) --depth;
    } else if (t.kind == TokenKind::Pipe && depth == 0) {
      return std::unexpected(hole_error(
          full_text,
          "a bash operator and a pipe tail are one or the other in a hole (parenthesize the piped expression)"));
    }
  }

  // The nested parser views `tokens`, so `lexed` has to stay alive until the side has been read.
  auto nested = open_nested_parser(parser, tokens, copy_definitions(parser.definitions));
  if (!nested) return std::unexpected(wrap_interpolation_error(full_text, nested.error()));
  QueryParser& side = *nested;
  side.parameters = parser.parameters;
  side.bare_text = bare_text_mode;

  auto expr = parse_expression(side);
  if (!expr) return std::unexpected(wrap_interpolation_error(full_text, expr.error()));
  // parse_expression stops at the first token it has no use for, so whatever is left did not
  // belong to the one expression.
  if (!side.at_end()) {
    return std::unexpected(hole_error(full_text, "each side of ':?' / ':-' holds one value expression"));
  }
  return expr;
}

}  // namespace nilvo
