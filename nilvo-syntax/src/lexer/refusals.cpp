// Placement checks: sigils glued to a word and commas without a space.
// The retired spellings are refused at their dispatch in the main loop.

#include "nilvo-syntax/src/lexer/lex_state.hpp"

namespace nilvo {

namespace {

bool previous_in(const LexState& s, std::initializer_list<TokenKind> kinds) {
  const Token* prev = s.previous();
  if (prev == nullptr) return false;
  for (TokenKind k : kinds) {
    if (prev->kind == k) return true;
  }
  return false;
}

bool sigil_word_char(char32_t c) {
  return is_query_alnum(c) || c == U'*' || c == U'+' || c == U'-' || c == U'_';
}

}  // namespace

std::expected<void, QueryError> check_record_sigil(const LexState& s) {
  const std::size_t p = s.pos;
  if (p == 0 || is_query_space(s.chars[p - 1])) return {};
  // Back over the word before "%" only: a push dot there (".name%(", "x.%(")
  // places the record.
  std::size_t j = p;
  while (j > 0 && sigil_word_char(s.chars[j - 1])) --j;
  if (j > 0 && s.chars[j - 1] == U'.' && (j == 1 || s.chars[j - 2] != U'.')) return {};
  if (previous_in(s, {TokenKind::LParen, TokenKind::Comma, TokenKind::Contains, TokenKind::Semi})) return {};
  return std::unexpected(
      lex_error("a record sigil follows whitespace or a push dot: write ' %(…)' or '.name%(…)'"));
}

std::expected<void, QueryError> check_list_sigil(const LexState& s) {
  const std::size_t p = s.pos;
  if (p == 0 || is_query_space(s.chars[p - 1])) return {};
  if (previous_in(s, {TokenKind::LParen, TokenKind::IdAnchorOpen, TokenKind::Comma, TokenKind::Semi})) return {};
  return std::unexpected(lex_error("a list literal follows whitespace: write ' @(…)'"));
}

QueryError misplaced_comma() {
  return lex_error(
      "a comma separator is followed by a space — 'f(a, b)' — or write the separator ';' ('f(a; b)')");
}

}  // namespace nilvo
