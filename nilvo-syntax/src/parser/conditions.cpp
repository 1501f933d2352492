// Conditions: one comparison (with glob patterns on the right of "==" and the
// refusals of retired spellings), and the or, and and not levels over them.

#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include <array>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

struct WordOperator {
  std::string_view word;
  CompareOp op;
};

constexpr std::array<WordOperator, 28> comparison_words = {{
    {".lt.", CompareOp::Lt},
    {".inf.", CompareOp::Lt},
    {".minor.", CompareOp::Lt},
    {".menor.", CompareOp::Lt},
    {".менее.", CompareOp::Lt},
    {".μικρότερο.", CompareOp::Lt},
    {".μικροτερο.", CompareOp::Lt},
    {".le.", CompareOp::Le},
    {".nonsup.", CompareOp::Le},
    {".nomayor.", CompareOp::Le},
    {".nonmaior.", CompareOp::Le},
    {".неболее.", CompareOp::Le},
    {".τοπολύ.", CompareOp::Le},
    {".τοπολυ.", CompareOp::Le},
    {".gt.", CompareOp::Gt},
    {".sup.", CompareOp::Gt},
    {".maior.", CompareOp::Gt},
    {".mayor.", CompareOp::Gt},
    {".более.", CompareOp::Gt},
    {".μεγαλύτερο.", CompareOp::Gt},
    {".μεγαλυτερο.", CompareOp::Gt},
    {".ge.", CompareOp::Ge},
    {".noninf.", CompareOp::Ge},
    {".nomenor.", CompareOp::Ge},
    {".nonminor.", CompareOp::Ge},
    {".неменее.", CompareOp::Ge},
    {".τουλάχιστον.", CompareOp::Ge},
    {".τουλαχιστον.", CompareOp::Ge},
}};

bool is_unquoted_word(const Token* t, bool (*role)(std::string_view) noexcept) noexcept {
  return t != nullptr && t->kind == TokenKind::Name && !t->quoted && role(t->text);
}

Predicate compare(Expr left, Expr right, CompareOp op) {
  return Predicate(PredicateCompare{std::move(left), std::move(right), op});
}

// The right side after the operator, read as an ordinary operand.
std::expected<Predicate, QueryError> compare_with_operand(QueryParser& parser, Expr left, CompareOp op) {
  const std::size_t start = parser.position;
  auto right = parse_expression(parser);
  if (!right) return std::unexpected(std::move(right.error()));
  if (op == CompareOp::Match || op == CompareOp::NotMatch) {
    if (auto checked = check_pattern_literal(*right); !checked) {
      parser.position = start;  // the refusal points at the pattern
      return std::unexpected(std::move(checked.error()));
    }
  }
  return compare(std::move(left), std::move(*right), op);
}

QueryError lone_star_error() {
  return parse_error(
      "a lone '*' is not a pattern — attach it to a string (*\"...\"*, \"...\"*), quote it ('*') to compare "
      "against the literal star, or test existence with the bare key");
}

bool is_star(const Token& t) noexcept { return t.kind == TokenKind::Name && !t.quoted && t.text == "*"; }

bool is_pattern_arithmetic_word(const Token& t) noexcept {
  return t.kind == TokenKind::Name && !t.quoted &&
         (t.text == "div" || t.text == "mod" || t.text == "*" || t.text == "+" || t.text == "-");
}

// After "=", "!=", "==" or "!==" (already consumed): a glob pattern of quoted
// pieces and stars glued together, or an ordinary right operand.
std::expected<Predicate, QueryError> parse_pattern_side(QueryParser& parser, Expr left, TokenKind written) {
  const bool match_form = written == TokenKind::MatchEq || written == TokenKind::NotMatchEq;
  const bool negated = written == TokenKind::Ne || written == TokenKind::NotMatchEq;
  const CompareOp ordinary = written == TokenKind::Eq   ? CompareOp::Eq
                             : written == TokenKind::Ne ? CompareOp::Ne
                             : negated                  ? CompareOp::NotMatch
                                                        : CompareOp::Match;
  if (parser.at_end()) return compare_with_operand(parser, std::move(left), ordinary);
  if (!match_form && parser.next_is(TokenKind::Regex)) {
    return std::unexpected(parse_error(negated ? "'!= (/…/)' is retired: the pattern comparison is '!== (/…/)'"
                                               : "'= (/…/)' is retired: the pattern comparison is '== (/…/)'"));
  }

  const std::size_t after_operator = parser.position;
  std::vector<std::optional<std::string>> segments;
  const Token* ended_on = nullptr;
  std::size_t at = after_operator;
  while (at < parser.tokens.size()) {
    const Token& t = parser.tokens[at];
    if (!segments.empty()) {
      if (t.kind == TokenKind::Interp) {
        return std::unexpected(parse_error(
            "a pattern segment must be a literal string — an interpolated \"${...}\" hole cannot glob; use == "
            "with a path for a dynamic pattern"));
      }
      if (t.kind == TokenKind::Name && !t.glued) {
        ended_on = &t;
        break;
      }
    }
    const bool previous_star = !segments.empty() && !segments.back().has_value();
    const bool previous_literal = !segments.empty() && segments.back().has_value();
    if (is_star(t) && !previous_star) {
      segments.emplace_back(std::nullopt);
    } else if (t.kind == TokenKind::Name && t.quoted && !previous_literal) {
      segments.emplace_back(t.text);
    } else {
      ended_on = &t;
      break;
    }
    ++at;
  }

  std::size_t stars = 0;
  for (const auto& s : segments) stars += s.has_value() ? 0 : 1;
  const std::size_t literals = segments.size() - stars;

  bool pattern = false;
  if (stars > 0 && literals > 0) {
    if (ended_on != nullptr && ended_on->kind == TokenKind::Name && ended_on->glued) {
      return std::unexpected(parse_error("a pattern segment must be a quoted string or the glob star"));
    }
    pattern = true;
  } else if (segments.size() == 1 && stars == 1) {
    return std::unexpected(lone_star_error());
  } else if (match_form && literals == 1 && stars == 0) {
    const bool continues = ended_on != nullptr &&
                           (ended_on->kind == TokenKind::Interp ||
                            (ended_on->kind == TokenKind::Name && ended_on->glued) || is_pattern_arithmetic_word(*ended_on));
    pattern = !continues;
  }

  if (!pattern) return compare_with_operand(parser, std::move(left), ordinary);

  parser.position = at;
  Expr glob(ExprPattern{std::move(segments)});
  if (!match_form) {
    const std::string_view written_op = negated ? "!=" : "=";
    const std::string_view pattern_op = negated ? "!==" : "==";
    std::string message = "a pattern literal after '";
    message += written_op;
    message += "' is retired: the pattern comparison is '";
    message += pattern_op;
    message += "' ('";
    message += pattern_op;
    message += ' ';
    append_expr(glob, message);
    message += "')";
    return std::unexpected(parse_error(std::move(message)));
  }
  return compare(std::move(left), std::move(glob), negated ? CompareOp::Ne : CompareOp::Eq);
}

std::expected<Predicate, QueryError> parse_and_level(QueryParser& parser);
std::expected<Predicate, QueryError> parse_not_level(QueryParser& parser);

}  // namespace

std::expected<void, QueryError> check_pattern_literal(const Expr& pattern) {
  const auto* literal = std::get_if<ExprLiteral>(&pattern.node);
  if (literal == nullptr || !literal->value.is(ValueTag::Text)) return {};
  const std::string& text = literal->value.as_text();
  if (auto fault = regex_fault(text)) return std::unexpected(parse_error(regex_refusal(text, *fault)));
  return {};
}

std::optional<CompareOp> comparison_word_operator(std::string_view text) noexcept {
  for (const WordOperator& w : comparison_words) {
    if (w.word == text) return w.op;
  }
  return std::nullopt;
}

std::expected<Predicate, QueryError> parse_comparison(QueryParser& parser) {
  auto left = parse_expression(parser);
  if (!left) return std::unexpected(std::move(left.error()));
  const Token* t = parser.peek();
  if (t == nullptr) return Predicate(PredicateTruth{std::move(*left)});

  std::optional<CompareOp> op;
  switch (t->kind) {
    case TokenKind::Gt:
    case TokenKind::Lt: {
      const std::string c = t->kind == TokenKind::Gt ? ">" : "<";
      if (!t->spaced) {
        return std::unexpected(parse_error("'" + c + "' glued to what follows is the sibling hop; the comparison is spaced: '::x " +
                                           c + " 3'"));
      }
      if (!t->before) {
        return std::unexpected(parse_error("'" + c + "' is an operator and takes a space on both sides: write ' " + c +
                                           " ' (the sibling hop is glued to its name: '" + c + "name')"));
      }
      op = t->kind == TokenKind::Gt ? CompareOp::Gt : CompareOp::Lt;
      break;
    }
    case TokenKind::Le: op = CompareOp::Le; break;
    case TokenKind::Ge: op = CompareOp::Ge; break;
    case TokenKind::Contains: op = CompareOp::Contains; break;
    case TokenKind::Eq:
    case TokenKind::Ne:
    case TokenKind::MatchEq:
    case TokenKind::NotMatchEq: {
      const TokenKind written = t->kind;
      parser.advance();
      return parse_pattern_side(parser, std::move(*left), written);
    }
    case TokenKind::Name:
      if (!t->quoted) op = comparison_word_operator(t->text);
      break;
    default:
      break;
  }
  if (!op) return Predicate(PredicateTruth{std::move(*left)});
  parser.advance();
  return compare_with_operand(parser, std::move(*left), *op);
}

namespace {

std::expected<Predicate, QueryError> parse_and_level(QueryParser& parser) {
  auto left = parse_not_level(parser);
  if (!left) return left;
  Predicate result = std::move(*left);
  while (parser.next_is(TokenKind::AmpAmp) || is_unquoted_word(parser.peek(), is_and_word)) {
    parser.advance();
    auto right = parse_not_level(parser);
    if (!right) return right;
    result = Predicate(PredicateAnd{make_predicate(std::move(result)), make_predicate(std::move(*right))});
  }
  return result;
}

std::expected<Predicate, QueryError> parse_not_level(QueryParser& parser) {
  if (auto refused = refuse_bare_word_operator(parser); !refused) return std::unexpected(std::move(refused.error()));
  auto guard = NestingGuard::enter(parser);
  if (!guard) return std::unexpected(std::move(guard.error()));
  if (parser.next_is(TokenKind::Bang) || is_unquoted_word(parser.peek(), is_not_word)) {
    parser.advance();
    auto operand = parse_not_level(parser);
    if (!operand) return operand;
    return Predicate(PredicateNot{make_predicate(std::move(*operand))});
  }
  return parse_comparison(parser);
}

}  // namespace

std::expected<Predicate, QueryError> parse_condition(QueryParser& parser) {
  auto left = parse_and_level(parser);
  if (!left) return left;
  if (auto refused = refuse_bare_word_operator(parser); !refused) return std::unexpected(std::move(refused.error()));
  Predicate result = std::move(*left);
  while (parser.next_is(TokenKind::PipePipe) || is_unquoted_word(parser.peek(), is_or_word)) {
    parser.advance();
    auto right = parse_and_level(parser);
    if (!right) return right;
    if (auto refused = refuse_bare_word_operator(parser); !refused) {
      return std::unexpected(std::move(refused.error()));
    }
    result = Predicate(PredicateOr{make_predicate(std::move(result)), make_predicate(std::move(*right))});
  }
  return result;
}

}  // namespace nilvo
