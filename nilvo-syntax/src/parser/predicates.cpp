// Bracket predicates of steps — positions, ranges and conditions — and the
// relative paths written inside them.

#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/parser_guards.hpp"
#include "nilvo-syntax/src/parser/paths.hpp"

#include <utility>

namespace nilvo {

namespace {

bool digits_only(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A sign (any of "+" and "-") and digits: the texts an index is written in.
bool is_signed_digits(std::string_view text) noexcept {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return digits_only(text);
}

// The positional forms of a bracket holding one unquoted word; none when the
// word is a condition's.
std::expected<std::optional<StepFilter>, QueryError> positional(std::string_view text) {
  if (auto index = read_signed_integer_text(text)) return std::optional<StepFilter>(StepFilter{StepFilterIndex{*index}});
  // Digits that do not fit, with either sign or none.
  if (is_signed_digits(text)) {
    return std::unexpected(parse_error("positional index [" + std::string(text) + "] is out of range"));
  }
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::optional<StepFilter>();
  const std::string_view from_text = text.substr(0, dots);
  const std::string_view to_text = text.substr(dots + 2);
  StepFilterRange range;
  if (!from_text.empty()) {
    range.from = read_signed_integer_text(from_text);
    if (!range.from) return std::optional<StepFilter>();
  }
  if (!to_text.empty()) {
    range.to = read_signed_integer_text(to_text);
    if (!range.to) return std::optional<StepFilter>();
  }
  return std::optional<StepFilter>(StepFilter{range});
}

// Where an element of a relative path may start inside a predicate. ">" and
// "<" are comparisons here, and a bare "-->" is not a path.
bool starts_predicate_element(const QueryParser& parser) noexcept {
  if (peek_property_operator(parser)) return true;
  const Token* t = parser.peek();
  if (t == nullptr) return false;
  return t->kind == TokenKind::ReverseResolve || is_step_starter(t);
}

}  // namespace

std::expected<StepFilter, QueryError> parse_bracket_predicate(QueryParser& parser) {
  parser.advance();  // "["
  const Token* word = parser.peek();
  if (word != nullptr && word->kind == TokenKind::Name && !word->quoted && parser.next_is(TokenKind::RBracket, 1)) {
    auto fast = positional(word->text);
    if (!fast) return std::unexpected(std::move(fast.error()));
    if (*fast) {
      parser.position += 2;
      return std::move(**fast);
    }
  }
  auto condition = parse_condition(parser);
  if (!condition) return std::unexpected(std::move(condition.error()));
  if (!parser.next_is(TokenKind::RBracket)) {
    return std::unexpected(parse_error("expected ']' to close a predicate (')' for the '(?' spelling)"));
  }
  parser.advance();
  return StepFilter{StepFilterExpr{std::move(*condition)}};
}

std::expected<StepFilter, QueryError> parse_predicate(QueryParser& parser) { return parse_bracket_predicate(parser); }

std::expected<Expr, QueryError> parse_predicate_path(QueryParser& parser, std::vector<Step> steps) {
  ExprPath path;
  path.branch.steps = std::move(steps);
  while (starts_predicate_element(parser)) {
    auto guard = NestingGuard::enter(parser);
    if (!guard) return std::unexpected(std::move(guard.error()));
    auto step = parse_path_element(parser);
    if (!step) return std::unexpected(std::move(step.error()));
    path.branch.steps.push_back(std::move(*step));
  }
  auto projection = parse_projection(parser);
  if (!projection) return std::unexpected(std::move(projection.error()));
  path.branch.projection = std::move(*projection);
  return Expr(std::move(path));
}

}  // namespace nilvo
