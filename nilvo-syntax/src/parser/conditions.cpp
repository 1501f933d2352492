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

using PredicateResult = std::expected<Predicate, QueryError>;

// The rules on the way down a comparison (its left side, its right side) write
// into the one result their caller returns, and what they build they build in
// outlined helpers: nesting multiplies a frame by the depth, so these frames
// hold a side's slot and no node or error besides.

template <class U>
[[gnu::noinline]] void set_failure(PredicateResult& result, std::expected<U, QueryError>& from) {
  result = std::unexpected(std::move(from.error()));
}

// The comparison of two read sides; a pattern written into the query must
// compile, and its refusal points at it (`start`).
[[gnu::noinline]] void set_compared(QueryParser& parser, Expr& left, Expr& right, CompareOp op, std::size_t start,
                                    PredicateResult& result) {
  if (op == CompareOp::Match || op == CompareOp::NotMatch) {
    if (auto checked = check_pattern_literal(right); !checked) {
      parser.position = start;
      result = std::unexpected(std::move(checked.error()));
      return;
    }
  }
  result = compare(std::move(left), std::move(right), op);
}

// The right side after the operator, read as an ordinary operand.
void read_operand_side(QueryParser& parser, Expr& left, CompareOp op, PredicateResult& result) {
  const std::size_t start = parser.position;
  auto right = parse_expression(parser);
  if (!right) return set_failure(result, right);
  set_compared(parser, left, *right, op, start, result);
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
// pieces and stars glued together, or a refusal, into `result` (true); or
// false with the operator for an ordinary right operand.
[[gnu::noinline]] bool read_glob_side(QueryParser& parser, Expr& left, TokenKind written, CompareOp& ordinary_op,
                                      PredicateResult& result) {
  const bool match_form = written == TokenKind::MatchEq || written == TokenKind::NotMatchEq;
  const bool negated = written == TokenKind::Ne || written == TokenKind::NotMatchEq;
  const CompareOp ordinary = written == TokenKind::Eq   ? CompareOp::Eq
                             : written == TokenKind::Ne ? CompareOp::Ne
                             : negated                  ? CompareOp::NotMatch
                                                        : CompareOp::Match;
  ordinary_op = ordinary;
  if (parser.at_end()) return false;
  if (!match_form && parser.next_is(TokenKind::Regex)) {
    result = std::unexpected(parse_error(negated ? "'!= (/…/)' is retired: the pattern comparison is '!== (/…/)'"
                                                 : "'= (/…/)' is retired: the pattern comparison is '== (/…/)'"));
    return true;
  }

  const std::size_t after_operator = parser.position;
  std::vector<std::optional<std::string>> segments;
  const Token* ended_on = nullptr;
  std::size_t at = after_operator;
  while (at < parser.tokens.size()) {
    const Token& t = parser.tokens[at];
    if (!segments.empty()) {
      if (t.kind == TokenKind::Interp) {
        result = std::unexpected(parse_error(
            "a pattern segment must be a literal string — an interpolated \"${...}\" hole cannot glob; use == "
            "with a path for a dynamic pattern"));
        return true;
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
      result = std::unexpected(parse_error("a pattern segment must be a quoted string or the glob star"));
      return true;
    }
    pattern = true;
  } else if (segments.size() == 1 && stars == 1) {
    result = std::unexpected(lone_star_error());
    return true;
  } else if (match_form && literals == 1 && stars == 0) {
    const bool continues = ended_on != nullptr &&
                           (ended_on->kind == TokenKind::Interp ||
                            (ended_on->kind == TokenKind::Name && ended_on->glued) || is_pattern_arithmetic_word(*ended_on));
    pattern = !continues;
  }

  if (!pattern) return false;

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
    result = std::unexpected(parse_error(std::move(message)));
    return true;
  }
  result = compare(std::move(left), std::move(glob), negated ? CompareOp::Ne : CompareOp::Eq);
  return true;
}

void read_pattern_side(QueryParser& parser, Expr& left, TokenKind written, PredicateResult& result) {
  CompareOp ordinary = CompareOp::Eq;
  if (!read_glob_side(parser, left, written, ordinary, result)) read_operand_side(parser, left, ordinary, result);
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

namespace {

// What follows a comparison's left side: "=", "!=", "==" or "!==" (a pattern
// side may follow), another operator, or nothing (the left side is a truth).
struct NextOperator {
  std::optional<TokenKind> pattern_side;
  std::optional<CompareOp> op;
};

[[gnu::noinline]] std::expected<NextOperator, QueryError> next_operator(const QueryParser& parser) {
  const Token* t = parser.peek();
  if (t == nullptr) return NextOperator{};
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
      return NextOperator{std::nullopt, t->kind == TokenKind::Gt ? CompareOp::Gt : CompareOp::Lt};
    }
    case TokenKind::Le: return NextOperator{std::nullopt, CompareOp::Le};
    case TokenKind::Ge: return NextOperator{std::nullopt, CompareOp::Ge};
    case TokenKind::Contains: return NextOperator{std::nullopt, CompareOp::Contains};
    case TokenKind::Eq:
    case TokenKind::Ne:
    case TokenKind::MatchEq:
    case TokenKind::NotMatchEq:
      return NextOperator{t->kind, std::nullopt};
    case TokenKind::Name:
      if (!t->quoted) return NextOperator{std::nullopt, comparison_word_operator(t->text)};
      return NextOperator{};
    default:
      return NextOperator{};
  }
}

[[gnu::noinline]] void set_truth(Expr& left, PredicateResult& result) { result = Predicate(PredicateTruth{std::move(left)}); }

// After the left side: the operator and the right side, or the left side as
// a truth.
void finish_comparison(QueryParser& parser, Expr& left, PredicateResult& result) {
  auto next = next_operator(parser);
  if (!next) return set_failure(result, next);
  if (next->pattern_side) {
    parser.advance();
    return read_pattern_side(parser, left, *next->pattern_side, result);
  }
  if (!next->op) return set_truth(left, result);
  parser.advance();
  read_operand_side(parser, left, *next->op, result);
}

}  // namespace

std::expected<Predicate, QueryError> parse_comparison(QueryParser& parser) {
  PredicateResult result;
  auto left = parse_expression(parser);
  if (left) {
    finish_comparison(parser, *left, result);
  } else {
    set_failure(result, left);
  }
  return result;
}

namespace {

// The bare-word refusal at the position as a chain's failure, or none.
[[gnu::noinline]] std::optional<std::expected<Predicate, QueryError>> bare_word_refusal(const QueryParser& parser) {
  auto refused = refuse_bare_word_operator(parser);
  if (refused) return std::nullopt;
  return std::expected<Predicate, QueryError>(std::unexpect, std::move(refused.error()));
}

// The bare-word refusal at the position, when there is one, replaces `result`.
[[gnu::noinline]] void refuse_bare_word(const QueryParser& parser, PredicateResult& result) {
  if (auto refused = bare_word_refusal(parser)) result = std::move(*refused);
}

[[gnu::noinline]] bool bare_word_refused(const QueryParser& parser) {
  return !refuse_bare_word_operator(parser).has_value();
}

// `result` joined with `right` by "&&" or "||", or the failure of either.
[[gnu::noinline]] void join(PredicateResult& result, PredicateResult& right, bool both) {
  if (!right) {
    result = std::unexpected(std::move(right.error()));
  } else if (both) {
    *result = Predicate(PredicateAnd{make_predicate(std::move(*result)), make_predicate(std::move(*right))});
  } else {
    *result = Predicate(PredicateOr{make_predicate(std::move(*result)), make_predicate(std::move(*right))});
  }
}

// "&&" and the operand after it, joined onto `result`.
[[gnu::noinline]] void join_and(QueryParser& parser, PredicateResult& result) {
  parser.advance();
  PredicateResult right = parse_not_level(parser);
  join(result, right, true);
}

// "||" and the operand after it, joined onto `result`.
[[gnu::noinline]] void join_or(QueryParser& parser, PredicateResult& result) {
  parser.advance();
  PredicateResult right = parse_and_level(parser);
  if (right) refuse_bare_word(parser, right);
  join(result, right, false);
}

// "!" and the operand after it.
[[gnu::noinline]] std::expected<Predicate, QueryError> parse_negation(QueryParser& parser) {
  parser.advance();
  std::expected<Predicate, QueryError> result = parse_not_level(parser);
  if (result) *result = Predicate(PredicateNot{make_predicate(std::move(*result))});
  return result;
}

[[gnu::noinline]] std::expected<Predicate, QueryError> refused_by_word(const QueryParser& parser) {
  return std::move(*bare_word_refusal(parser));
}

// The levels of the chain build into one result each and return their
// callees' results as they are: on the way down, the way nesting goes, a
// level's frame holds no node or error of its own.
std::expected<Predicate, QueryError> parse_and_level(QueryParser& parser) {
  std::expected<Predicate, QueryError> result = parse_not_level(parser);
  while (result && (parser.next_is(TokenKind::AmpAmp) || is_unquoted_word(parser.peek(), is_and_word))) {
    join_and(parser, result);
  }
  return result;
}

std::expected<Predicate, QueryError> parse_not_level(QueryParser& parser) {
  if (bare_word_refused(parser)) return refused_by_word(parser);
  const std::optional<NestingGuard> guard = NestingGuard::try_enter(parser);
  if (!guard) return nesting_failure<Predicate>();
  if (parser.next_is(TokenKind::Bang) || is_unquoted_word(parser.peek(), is_not_word)) return parse_negation(parser);
  return parse_comparison(parser);
}

}  // namespace

std::expected<Predicate, QueryError> parse_condition(QueryParser& parser) {
  std::expected<Predicate, QueryError> result = parse_and_level(parser);
  if (result) refuse_bare_word(parser, result);
  while (result && (parser.next_is(TokenKind::PipePipe) || is_unquoted_word(parser.peek(), is_or_word))) {
    join_or(parser, result);
  }
  return result;
}

}  // namespace nilvo
