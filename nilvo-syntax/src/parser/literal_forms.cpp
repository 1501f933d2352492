// Token tests the literal and command readers share.

#include "nilvo-syntax/src/parser/literal_forms.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-syntax/src/parser/expressions.hpp"
#include "nilvo-syntax/src/parser/literals.hpp"
#include "nilvo-syntax/src/parser/words.hpp"

namespace nilvo {

namespace {

// Steps `i` over a run of ASCII digits; how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& i) noexcept {
  const std::size_t from = i;
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  return i - from;
}

bool equals_folded(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool at_glued_colon(const QueryParser& parser) noexcept {
  const Token* colon = parser.peek(1);
  if (colon == nullptr) return false;
  return colon->kind == TokenKind::Field || (colon->kind == TokenKind::Colon && !colon->spaced);
}

}  // namespace

bool reads_as_float_text(std::string_view text) noexcept {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string_view rest = text.substr(i);
  if (equals_folded(rest, "inf") || equals_folded(rest, "infinity") || equals_folded(rest, "nan")) return true;
  std::size_t digits = skip_digits(text, i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += skip_digits(text, i);
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (skip_digits(text, i) == 0) return false;
  }
  return i == text.size();
}

bool at_short_paren_count(const QueryParser& parser, std::size_t ahead) noexcept {
  const Token* dollar = parser.peek(ahead);
  const Token* digits = parser.peek(ahead + 1);
  if (dollar == nullptr || dollar->kind != TokenKind::Dollar || digits == nullptr ||
      digits->kind != TokenKind::Name || digits->quoted || !digits->glued || digits->text.empty()) {
    return false;
  }
  for (char c : digits->text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

Expr take_short_paren_count(QueryParser& parser) {
  parser.advance();  // "$"
  Value value = literal_word_value(parser.peek()->text, false);
  parser.advance();
  return Expr(ExprLiteral{std::move(value)});
}

bool at_table_sigil_argument(const QueryParser& parser) noexcept {
  if (!parser.next_is(TokenKind::Hash)) return false;
  if (parser.next_is(TokenKind::LParen, 1)) return true;
  const Token* count = parser.peek(2);
  return parser.next_is(TokenKind::Dollar, 1) && count != nullptr && count->kind == TokenKind::Name &&
         !count->quoted && read_signed_integer_text(count->text).has_value();
}

std::optional<std::string> take_qualified_name(QueryParser& parser) {
  const Token* first = parser.peek();
  if (first == nullptr || first->kind != TokenKind::Name || first->quoted) return std::nullopt;
  std::string name = first->text;
  const Token* rest = parser.peek(2);
  if (at_glued_colon(parser) && rest != nullptr && rest->kind == TokenKind::Name && !rest->quoted && rest->glued &&
      is_identifier(name)) {
    name += ':';
    name += rest->text;
    parser.advance();
    parser.advance();
  }
  parser.advance();
  return name;
}

}  // namespace nilvo
