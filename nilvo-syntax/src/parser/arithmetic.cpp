// The multiplicative, additive and coalescing levels, with the small token
// tests and readers they share with other rules.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-time/src/text/text.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

// These operators arrive as ordinary Name tokens, so quoting decides: x between two operands
// multiplies, while a quoted "x" remains a name.
std::optional<ArithOp> multiplicative_operator(const Token* t) noexcept {
  if (t == nullptr || t->kind != TokenKind::Name || t->quoted) return std::nullopt;
  if (t->text == "*") return ArithOp::Mul;
  if (t->text == "x") return ArithOp::Times;
  if (t->text == "div") return ArithOp::Div;
  if (t->text == "idiv") return ArithOp::Idiv;
  if (t->text == "mod") return ArithOp::Mod;
  return std::nullopt;
}

QueryError spacing_error(char c) {
  const std::string op(1, c);
  return parse_error("'" + op + "' is an operator and takes a space on both sides: write ' " + op + " '");
}

Expr arith(Expr left, Expr right, ArithOp op) {
  return Expr(ExprArith{make_expr(std::move(left)), make_expr(std::move(right)), op});
}

// A condition-level value as an expression: a lone operand as itself, any
// real condition as "parens".
Expr condition_value(Predicate condition) {
  // Unwraps a truth node by moving its expression out, which avoids needless parentheses around a
  // lone operand in a coalesce chain.
  if (auto* truth = std::get_if<PredicateTruth>(&condition.node)) return std::move(truth->expr);
  return Expr(ExprParens{make_predicate(std::move(condition))});
}

}  // namespace

// Folds to the left as it reads, so "8 div 4 div 2" becomes (8 div 4) div 2. With no operator
// present, left comes back unchanged.
std::expected<Expr, QueryError> parse_multiplicative_chain(QueryParser& parser, Expr left) {
  while (std::optional<ArithOp> op = multiplicative_operator(parser.peek())) {
    parser.advance();
    auto right = parse_guarded_unary(parser);
    if (!right) return right;
    left = arith(std::move(left), std::move(*right), *op);
  }
  return left;
}

// Also folds to the left, but takes a whole term on the right, so "a + b * c" adds a to the
// product. It stops at the first token that is not a spaced plus or minus and leaves it unread.
std::expected<Expr, QueryError> parse_additive(QueryParser& parser, Expr left) {
  while (parser.next_is(TokenKind::Name) && !parser.peek()->quoted) {
    const Token& t = *parser.peek();
    if (t.text == "+" || t.text == "-") {
      const ArithOp op = t.text == "+" ? ArithOp::Add : ArithOp::Sub;
      parser.advance();
      auto term = parse_guarded_term(parser);
      if (!term) return term;
      left = arith(std::move(left), std::move(*term), op);
      continue;
    }
    // Glued names are left to other rules. The test for empty text must come before front() is
    // called.
    if (t.glued || t.text.empty()) break;
    const char c = t.text.front();
    // Catches an operator stuck to its right operand. In "a -5" the name "-5" follows a complete
    // left side, and the error asks for ' - '.
    if ((c == '*' || c == '+' || c == '-') && t.text.size() > 1 &&
        (t.text[1] == '.' || is_ascii_digit(t.text[1]))) {
      return std::unexpected(spacing_error(c));
    }
    if (c == '.' || is_ascii_digit(c)) {
      // A number after a complete operand: the lexer may have glued the
      // operator to the end of the left side ("x- 5").
      const std::string written = unparse_expr(left);
      // With "x-" on the left and "5" next, the last character is the minus and the error names
      // it. With "x" on the left the loop just ends, and "5" stays unread.
      if (!written.empty()) {
        const char last = written.back();
        if (last == '*' || last == '+' || last == '-') return std::unexpected(spacing_error(last));
      }
    }
    break;
  }
  return left;
}

std::expected<Predicate, QueryError> parse_coalesce(QueryParser& parser, Predicate operand) {
  if (!parser.next_is(TokenKind::Coalesce)) return operand;
  // Read as a list and folded from the right: a long "??" chain costs no
  // recursion here.
  std::vector<Expr> operands;
  operands.push_back(condition_value(std::move(operand)));
  while (parser.next_is(TokenKind::Coalesce)) {
    parser.advance();
    auto next = parse_condition(parser);
    if (!next) return std::unexpected(std::move(next.error()));
    operands.push_back(condition_value(std::move(*next)));
  }
  Expr folded = std::move(operands.back());
  operands.pop_back();
  while (!operands.empty()) {
    folded = Expr(ExprCoalesce{make_expr(std::move(operands.back())), make_expr(std::move(folded))});
    operands.pop_back();
  }
  return Predicate(PredicateTruth{std::move(folded)});
}

// Only looks at the next token. The word "x" does not count here, although multiplicative_operator
// accepts it.
bool continues_arithmetic(const QueryParser& parser) noexcept {
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  if (t->kind == TokenKind::Question || t->kind == TokenKind::Capsa) return true;
  if (t->kind != TokenKind::Name || t->quoted) return false;
  return t->text == "div" || t->text == "idiv" || t->text == "mod" || t->text == "*" || t->text == "+" ||
         t->text == "-";
}

// The right-hand unit of plus and minus: one unary operand with any multiplicative chain attached,
// which is what makes those operators bind tighter.
std::expected<Expr, QueryError> parse_guarded_term(QueryParser& parser) {
  auto primary = parse_guarded_unary(parser);
  if (!primary) return primary;
  return parse_multiplicative_chain(parser, std::move(*primary));
}

std::optional<std::string> read_glued_key(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr || t->kind != TokenKind::Name || !t->glued) return std::nullopt;
  // An unquoted dotted operator word stays in the stream for the operator rules; the same word in
  // quotes is a key.
  if (!t->quoted && is_dotted_word_operator(t->text)) return std::nullopt;
  std::string key = t->text;
  parser.advance();
  return key;
}

// Tests the two tokens after the current one, so it must be called while the parser still stands
// on the token before the "$".
bool peek_dollar_integer(const QueryParser& parser) noexcept {
  if (!parser.next_is(TokenKind::Dollar, 1)) return false;
  const Token* t = parser.peek(2);
  return t != nullptr && t->kind == TokenKind::Name && !t->quoted && read_signed_integer_text(t->text).has_value();
}

}  // namespace nilvo
