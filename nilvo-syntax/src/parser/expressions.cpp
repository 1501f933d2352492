#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <charconv>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- entry
// The expression entry, its guarded wrappers, the sides of shell-style
// interpolation holes and the one way a rule demands a token.

namespace {

// Kinds whose tokens carry data that an expectation must match as well.
bool carries_data(TokenKind kind) noexcept {
  // For these kinds the content is part of the expectation: where the name "x" is demanded, the
  // name "y" must be refused, whereas one RParen is as good as another.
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
  // The null test comes first, so the end of the tokens counts as a mismatch and is never
  // dereferenced.
  const bool matches = t != nullptr && t->kind == expected.kind && (!carries_data(t->kind) || *t == expected);
  if (!matches) return std::unexpected(parse_error("expected " + std::string(description)));
  parser.advance();
  return {};
}

namespace {

// The operators after an expression's first operand, applied in place.
[[gnu::noinline]] void continue_expression(QueryParser& parser, std::expected<Expr, QueryError>& result) {
  // `result` is input and output at once and must hold a value on entry. The value is moved into
  // the chain and replaced by the longer expression or by the failure.
  result = parse_multiplicative_chain(parser, std::move(*result));
  // Runs after the multiplicative step, so "a * b + c" has its product complete before the sum is
  // built.
  if (result) result = parse_additive(parser, std::move(*result));
}

}  // namespace

// Builds into its one result: nesting goes down through the first operand, and
// this frame then holds nothing else.
std::expected<Expr, QueryError> parse_expression(QueryParser& parser) {
  std::expected<Expr, QueryError> result = parse_guarded_unary(parser);
  if (result) continue_expression(parser, result);
  return result;
}

std::expected<Step, QueryError> parse_guarded_step(QueryParser& parser) {
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return parse_path_element(parser);
}

std::expected<Expr, QueryError> parse_guarded_unary(QueryParser& parser) {
  // Kept as a named local so that the level is held until parse_primary has returned. With
  // try_enter the refusal carries no error, so this frame, repeated at each level, needs no room
  // for one.
  const std::optional<NestingGuard> guard = NestingGuard::try_enter(parser);
  if (!guard) return nesting_failure<Expr>();
  return parse_primary(parser);
}

std::expected<Expr, QueryError> parse_hole_side(QueryParser& parser, std::string_view side_text,
                                                std::string_view full_text, bool bare_text_mode) {
  auto lexed = lex_query_tokens(side_text);
  if (!lexed) return std::unexpected(wrap_interpolation_error(full_text, lexed.error()));
  const std::vector<Token>& tokens = *lexed;

  // A pipe at the top of the side would make the hole a pipe tail as well.
  std::uint64_t depth = 0;
  // In "a | b" the pipe is met at depth 0 and refused; in "(a | b)" the depth is 1 there and the
  // pipe belongs to the parenthesized expression.
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::LParen || t.kind == TokenKind::MarkOpen) {
      ++depth;
    } else if (t.kind == TokenKind::IdAnchorOpen) {
      depth += 2;  // "((!" is closed by two ")"
    } else if (t.kind == TokenKind::RParen) {
      if (depth > 0) --depth;
    } else if (t.kind == TokenKind::Pipe && depth == 0) {
      return std::unexpected(hole_error(
          full_text,
          "a bash operator and a pipe tail are one or the other in a hole (parenthesize the piped expression)"));
    }
  }

  // The side gets a table of its own. Entries are cloned on the first change while they are
  // shared, so a definition added in there does not reach the outer parser.
  auto nested = open_nested_parser(parser, tokens, parser.definitions);
  if (!nested) return std::unexpected(wrap_interpolation_error(full_text, nested.error()));
  QueryParser& side = *nested;
  // open_nested_parser does not set these two members, so they have to be filled in before the
  // first token is read.
  side.parameters = parser.parameters;
  side.bare_text = bare_text_mode;

  auto expr = parse_expression(side);
  // Errors quote the whole hole rather than the one side that failed, so the message shows the
  // text as it stands between the braces.
  if (!expr) return std::unexpected(wrap_interpolation_error(full_text, expr.error()));
  if (!side.at_end()) {
    return std::unexpected(hole_error(full_text, "each side of ':?' / ':-' holds one value expression"));
  }
  return expr;
}

// ---------------------------------------------------------------- value expressions
// Full value expressions: a condition with its "??" chain, then a plain
// conditional or a value match.

namespace {

QueryError spaced_operator_error(std::string_view op) {
  const std::string o(op);
  return parse_error("'" + o + "' is an operator and takes a space on both sides: write ' " + o + " '");
}

// "?" with white space on both sides, consumed.
std::expected<void, QueryError> expect_spaced_question(QueryParser& parser) {
  // The caller has already seen the "?", so peek() is not null here.
  if (!parser.peek()->spaced) return std::unexpected(spaced_operator_error("?"));
  parser.advance();
  return {};
}

// A branch of a conditional: this same rule one nesting level deeper, so a
// chain of conditionals is bounded like every other recursion.
std::expected<Expr, QueryError> parse_branch(QueryParser& parser) {
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  return parse_value_expression(parser);
}

std::expected<Expr, QueryError> parse_value_match(QueryParser& parser, Expr subject) {
  std::vector<MatchArm> arms;
  // A round reads a key before it is known what the key is: a "?" after it makes it an arm,
  // anything else makes it the final else. For "x ?= 1 ? a : 2 ? b : c" the rounds yield the arms
  // 1 and 2 and then c as the fallback.
  for (;;) {
    bool regex = false;
    Expr key;
    if (const Token* t = parser.peek(); t != nullptr && t->kind == TokenKind::Regex) {
      key = Expr(ExprLiteral{Value::text(t->text)});
      // The pattern is checked before the advance, so a bad one leaves the parser standing on the
      // pattern's own token.
      if (auto checked = check_pattern_literal(key); !checked) return std::unexpected(std::move(checked.error()));
      regex = true;
      parser.advance();
    } else {
      auto read = parse_expression(parser);
      if (!read) return read;
      key = std::move(*read);
    }
    if (!parser.next_is(TokenKind::Question)) {
      // A pattern can be compared with but is no value to return, so it cannot serve as the final
      // else.
      if (regex) {
        return std::unexpected(parse_error(
            "a value match needs a final else after the                              regex arm: '(x ?= ~(pat) ? r "
            ": else)'"));
      }
      // No arm so far means that the first round already read the else, and there would be nothing
      // to compare the subject with.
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
    // Only the arithmetic levels are read for a result, so a conditional is not picked up here
    // without a bracket around it.
    auto result = parse_expression(parser);
    if (!result) return result;
    if (auto colon = expect_spaced_colon(parser, "':' after a value-match arm"); !colon) {
      return std::unexpected(std::move(colon.error()));
    }
    // The colon was demanded before this point, so another key must follow and a match can never
    // end on an arm.
    arms.push_back(MatchArm{std::move(key), regex, std::move(*result)});
  }
}

}  // namespace

namespace {

std::expected<Expr, QueryError> finish_value_expression(QueryParser& parser, Predicate& condition);

}  // namespace

// The condition read, the rest outlined: the descent into the condition keeps
// its slot only in this frame.
std::expected<Expr, QueryError> parse_value_expression(QueryParser& parser) {
  auto condition = parse_condition(parser);
  if (!condition) return failure_of<Expr>(condition);
  // Takes the condition by reference and moves out of it, so it must not be used here afterwards.
  return finish_value_expression(parser, *condition);
}

namespace {

// After the condition: a "??" chain, then a value match, a conditional, or
// the condition as a value.
[[gnu::noinline]] std::expected<Expr, QueryError> finish_value_expression(QueryParser& parser,
                                                                           Predicate& condition) {
  auto joined = parse_coalesce(parser, std::move(condition));
  if (!joined) return std::unexpected(std::move(joined.error()));
  Predicate c = std::move(*joined);
  auto* lone = std::get_if<PredicateTruth>(&c.node);

  if (parser.next_is(TokenKind::QuestionEq)) {
    parser.advance();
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
    // The else branch is a full value expression again, so "a ? b : c ? d : e" groups as "a ? b :
    // (c ? d : e)".
    auto else_expr = parse_branch(parser);
    if (!else_expr) return else_expr;
    ExprCond cond;
    cond.condition = make_predicate(std::move(c));
    cond.then_expr = make_expr(std::move(*then_expr));
    cond.else_expr = make_expr(std::move(*else_expr));
    return Expr(std::move(cond));
  }

  // A mere value comes back without a wrapper, so the tree shows no parentheses that were not
  // written; a real condition needs ExprParens to stand where an expression is expected.
  if (lone != nullptr) return std::move(lone->expr);
  return Expr(ExprParens{make_predicate(std::move(c))});
}

}  // namespace

// ---------------------------------------------------------------- arithmetic
// The multiplicative, additive and coalescing levels, with the small token
// tests and readers they share with other rules.

namespace {

std::optional<ArithOp> multiplicative_operator(const Token* t) noexcept {
  // Operators arrive as ordinary names, and quoting is what tells them apart: after an operand, x
  // multiplies, while a quoted x ends the chain.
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
  if (auto* truth = std::get_if<PredicateTruth>(&condition.node)) return std::move(truth->expr);
  return Expr(ExprParens{make_predicate(std::move(condition))});
}

}  // namespace

std::expected<Expr, QueryError> parse_multiplicative_chain(QueryParser& parser, Expr left) {
  // Folds to the left, so "8 div 4 div 2" becomes "(8 div 4) div 2". Each operand gives its
  // nesting level back before the next one is read, so the length of a chain does not count
  // against the limit.
  while (std::optional<ArithOp> op = multiplicative_operator(parser.peek())) {
    parser.advance();
    auto right = parse_guarded_unary(parser);
    if (!right) return right;
    left = arith(std::move(left), std::move(*right), *op);
  }
  return left;
}

namespace {

// `left` with `term` after it, in place, or the term's failure.
[[gnu::noinline]] std::optional<QueryError> add_term(Expr& left, std::expected<Expr, QueryError>& term, ArithOp op) {
  // An empty return means success here, and a filled one carries the failure; in that case `left`
  // is not changed.
  if (!term) return std::move(term.error());
  left = arith(std::move(left), std::move(*term), op);
  return std::nullopt;
}

// "+" or "-" and the term after it, joined onto `left`; the term's frame is
// the one on the way down.
[[gnu::noinline]] std::optional<QueryError> read_added_term(QueryParser& parser, Expr& left, ArithOp op) {
  parser.advance();
  // A term takes its multiplicative operators with it, so in "a - b * c" the product is finished
  // before it is subtracted.
  std::expected<Expr, QueryError> term = parse_guarded_term(parser);
  return add_term(left, term, op);
}

}  // namespace

std::expected<Expr, QueryError> parse_additive(QueryParser& parser, Expr left) {
  while (parser.next_is(TokenKind::Name) && !parser.peek()->quoted) {
    const Token& t = *parser.peek();
    if (t.text == "+" || t.text == "-") {
      // One term per round, which makes "a - b - c" come out as "(a - b) - c". The operator is
      // chosen before the call because the callee steps past the token.
      if (auto failed = read_added_term(parser, left, t.text == "+" ? ArithOp::Add : ArithOp::Sub)) {
        return std::unexpected(std::move(*failed));
      }
      continue;
    }
    // front() must not be called on an empty string. Glued and empty names end the expression
    // without the spacing checks below.
    if (t.glued || t.text.empty()) break;
    const char c = t.text.front();
    // In "a +5" the sign is lexed into the number, so the next name is "+5". After a complete
    // operand, a sign followed by a digit or a dot can only be an operator that lacks its space.
    if ((c == '*' || c == '+' || c == '-') && t.text.size() > 1 &&
        (t.text[1] == '.' || is_ascii_digit(t.text[1]))) {
      return std::unexpected(spacing_error(c));
    }
    if (c == '.' || is_ascii_digit(c)) {
      // A number after a complete operand: the lexer may have glued the
      // operator to the end of the left side ("x- 5").
      const std::string written = unparse_expr(left);
      if (!written.empty()) {
        const char last = written.back();
        if (last == '*' || last == '+' || last == '-') return std::unexpected(spacing_error(last));
      }
    }
    // Any other name is no error at this level; it stays unread for the caller to judge.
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

bool continues_arithmetic(const QueryParser& parser) noexcept {
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  // Looks ahead without consuming. These two kinds count whatever they contain, while a name
  // counts only when it is unquoted and one of the words below.
  if (t->kind == TokenKind::Question || t->kind == TokenKind::Capsa) return true;
  if (t->kind != TokenKind::Name || t->quoted) return false;
  return t->text == "div" || t->text == "idiv" || t->text == "mod" || t->text == "*" || t->text == "+" ||
         t->text == "-";
}

std::expected<Expr, QueryError> parse_guarded_term(QueryParser& parser) {
  // The nesting level taken for the first operand is given back before the chain is read, so the
  // chain runs at the caller's own depth.
  std::expected<Expr, QueryError> result = parse_guarded_unary(parser);
  if (result) result = parse_multiplicative_chain(parser, std::move(*result));
  return result;
}

std::optional<std::string> read_glued_key(QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr || t->kind != TokenKind::Name || !t->glued) return std::nullopt;
  // An unquoted word that is also a dotted operator is left to be read as the operator; quoting it
  // makes it a key. Nothing is consumed when no key is returned.
  if (!t->quoted && is_dotted_word_operator(t->text)) return std::nullopt;
  std::string key = t->text;
  parser.advance();
  return key;
}

bool peek_dollar_integer(const QueryParser& parser) noexcept {
  // Looks at the two tokens after the current one and does not examine the current one itself, so
  // the caller has to know what it is.
  if (!parser.next_is(TokenKind::Dollar, 1)) return false;
  const Token* t = parser.peek(2);
  return t != nullptr && t->kind == TokenKind::Name && !t->quoted && read_signed_integer_text(t->text).has_value();
}

// ---------------------------------------------------------------- ranges
// Range literals: "1..5", "1..10..2", "1..(n + 1)", "(a)..(b)..2".

namespace {

Expr integer_bound(std::int64_t value) { return Expr(ExprLiteral{Value::integer(value)}); }

}  // namespace

std::expected<Expr, QueryError> parse_range_bounds(QueryParser& parser, Expr start,
                                                   std::span<const std::string_view> pieces) {
  // A copy, because a step found after a parenthesized end is appended while the loop runs. That
  // can move the vector's storage, so the loop goes by index.
  std::vector<std::string_view> remaining(pieces.begin(), pieces.end());
  std::vector<Expr> bounds;
  for (std::size_t i = 0; i < remaining.size(); ++i) {
    const std::string_view piece = remaining[i];
    // A piece with text is a number, as the 5 in "1..5". An empty piece stands for a bound whose
    // parentheses are the next tokens, as in "1..(n + 1)".
    if (!piece.empty()) {
      const std::optional<std::int64_t> value = read_signed_integer_text(piece);
      if (!value) {
        return std::unexpected(
            parse_error("a range's bound is an integer: '" + std::string(piece) + "' is not one"));
      }
      bounds.push_back(integer_bound(*value));
    } else {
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
      // Tried only after the last piece and with one bound read, when a step is the one part still
      // possible. For "1..(n)..2" the next name is "..2", so "2" is appended and the next round
      // reads it as the step.
      if (i + 1 == remaining.size() && bounds.size() == 1 && t != nullptr && t->kind == TokenKind::Name &&
          !t->quoted && t->text.starts_with("..")) {
        const std::string_view rest = std::string_view(t->text).substr(2);
        // An empty rest means that a parenthesized step follows, as in "(a)..(b)..(c)". A rest
        // that is no integer is not consumed and stays for the caller.
        if (rest.empty() || read_signed_integer_text(rest)) {
          parser.advance();
          remaining.push_back(rest);
        }
      }
    }
  }
  if (bounds.empty()) return std::unexpected(parse_error("a range needs its end: 1..5"));
  // The start is not among the bounds, so two of them are an end and a step; "1..2..3..4" would
  // bring three.
  if (bounds.size() > 2) return std::unexpected(parse_error("a range has at most three parts: start..end..step"));
  ExprRange range;
  range.start = make_expr(std::move(start));
  range.end = make_expr(std::move(bounds[0]));
  // Without a second bound the step stays unset, which keeps a range written without one apart
  // from a range with an explicit step.
  if (bounds.size() == 2) range.step = make_expr(std::move(bounds[1]));
  return Expr(std::move(range));
}

}  // namespace nilvo
