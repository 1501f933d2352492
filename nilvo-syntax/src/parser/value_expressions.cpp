// Full value expressions: a condition with its "??" chain, then a plain
// conditional or a value match.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

QueryError spaced_operator_error(std::string_view op) {
  const std::string o(op);
  return parse_error("'" + o + "' is an operator and takes a space on both sides: write ' " + o + " '");
}

// "?" with white space on both sides, consumed.
std::expected<void, QueryError> expect_spaced_question(QueryParser& parser) {
  // Callers have already seen "?" as the next token, so peek is not null here. The spacing must be
  // tested before advance moves past the token.
  if (!parser.peek()->spaced) return std::unexpected(spaced_operator_error("?"));
  parser.advance();
  return {};
}

// A branch of a conditional: this same rule one nesting level deeper, so a
// chain of conditionals is bounded like every other recursion.
std::expected<Expr, QueryError> parse_branch(QueryParser& parser) {
  // The guard lives until the nested parse returns. In 'a ? b : c ? d : e' the else branch reads
  // 'c ? d : e' as a whole, so the chain nests to the right.
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return parse_value_expression(parser);
}

// Reads keys until one is not followed by "?"; that last one is the else value. '(x ?= 1 ? a : 2 ?
// b : c)' gives the arms 1 to a and 2 to b, with c as the fallback.
std::expected<Expr, QueryError> parse_value_match(QueryParser& parser, Expr subject) {
  std::vector<MatchArm> arms;
  for (;;) {
    bool regex = false;
    Expr key;
    if (const Token* t = parser.peek(); t != nullptr && t->kind == TokenKind::Regex) {
      key = Expr(ExprLiteral{Value::text(t->text)});
      // The pattern is stored as a plain text literal, so this flag is what tells a regex arm from
      // one comparing with the same text.
      regex = true;
      parser.advance();
    } else {
      auto read = parse_expression(parser);
      if (!read) return read;
      key = std::move(*read);
    }
    if (!parser.next_is(TokenKind::Question)) {
      // A regex can be tested but is not a value, so it cannot serve as the fallback.
      if (regex) {
        return std::unexpected(parse_error(
            "a value match needs a final else after the                              regex arm: '(x ?= ~(pat) ? r "
            ": else)'"));
      }
      if (arms.empty()) {
        return std::unexpected(
            parse_error("a value match needs at least one arm:                      '(x ?= k ? r : else)'"));
      }
      ExprMatch match;
      match.subject = make_expr(std::move(subject));
      match.arms = std::move(arms);
      match.fallback = make_expr(std::move(key));
      return Expr(std::move(match));
    }
    if (auto spaced = expect_spaced_question(parser); !spaced) return std::unexpected(std::move(spaced.error()));
    auto result = parse_expression(parser);
    if (!result) return result;
    if (auto colon = expect_spaced_colon(parser, "':' after a value-match arm"); !colon) {
      return std::unexpected(std::move(colon.error()));
    }
    arms.push_back(MatchArm{std::move(key), regex, std::move(*result)});
  }
}

}  // namespace

std::expected<Expr, QueryError> parse_value_expression(QueryParser& parser) {
  auto condition = parse_condition(parser);
  if (!condition) return std::unexpected(std::move(condition.error()));
  auto joined = parse_coalesce(parser, std::move(*condition));
  if (!joined) return std::unexpected(std::move(joined.error()));
  Predicate c = std::move(*joined);
  // Non-null when the condition is a bare value and not a comparison or other boolean form. It
  // points into c, so it must not be used once c has been moved.
  auto* lone = std::get_if<PredicateTruth>(&c.node);

  if (parser.next_is(TokenKind::QuestionEq)) {
    parser.advance();
    // A match needs a value as its subject, which a boolean condition does not supply.
    if (lone == nullptr) {
      return std::unexpected(parse_error(
          "the value match compares a VALUE: '(x ?= k ? r : else)'                      — a boolean condition "
          "belongs to the plain conditional"));
    }
    return parse_value_match(parser, std::move(lone->expr));
  }

  if (parser.next_is(TokenKind::Question)) {
    if (auto spaced = expect_spaced_question(parser); !spaced) return std::unexpected(std::move(spaced.error()));
    auto then_expr = parse_branch(parser);
    if (!then_expr) return then_expr;
    if (auto colon = expect_spaced_colon(parser, "':' between the conditional's branches"); !colon) {
      return std::unexpected(std::move(colon.error()));
    }
    auto else_expr = parse_branch(parser);
    if (!else_expr) return else_expr;
    ExprCond cond;
    cond.condition = make_predicate(std::move(c));
    cond.then_expr = make_expr(std::move(*then_expr));
    cond.else_expr = make_expr(std::move(*else_expr));
    return Expr(std::move(cond));
  }

  // A bare value is unwrapped and returned as itself; a boolean condition is wrapped so that it
  // can stand as an expression.
  if (lone != nullptr) return std::move(lone->expr);
  return Expr(ExprParens{make_predicate(std::move(c))});
}

}  // namespace nilvo
