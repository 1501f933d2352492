#pragma once

// The state of one lexer run, shared by the main loop and the parenthesis
// and placement steps. Internal to the lexer.

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/lexer/paren_forms.hpp"
#include "nilvo-syntax/src/lexer/token.hpp"
#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

enum class BracketKind : std::uint8_t { Paren = 0, Predicate = 1, Trait = 2, Square = 3 };

struct LexState {
  std::u32string chars;
  std::size_t pos = 0;
  std::vector<Token> tokens;
  // True at the start and after white space, false directly after a token.
  bool spaced = true;
  std::vector<BracketKind> brackets;
  // Built at the first "(:" of the text.
  std::optional<TraitScanner> traits;
  // The last regex attempt that found no literal: where it gave up and
  // whether it read flags.
  bool regex_failed = false;
  std::size_t regex_failed_until = 0;
  bool regex_failed_with_flags = false;

  char32_t at(std::size_t i) const { return i < chars.size() ? chars[i] : end_of_text; }
  char32_t peek(std::size_t ahead) const { return at(pos + ahead); }
  // The characters at `pos + ahead` spell `s` (ASCII).
  bool looking_at(const char* s, std::size_t ahead = 0) const {
    for (std::size_t k = 0; s[k] != '\0'; ++k) {
      if (at(pos + ahead + k) != static_cast<unsigned char>(s[k])) return false;
    }
    return true;
  }
  bool at_end_or_space(std::size_t i) const { return i >= chars.size() || is_query_space(chars[i]); }

  const Token* previous() const { return tokens.empty() ? nullptr : &tokens.back(); }
  bool previous_is(TokenKind k) const { return !tokens.empty() && tokens.back().kind == k; }
  // No white space before the current character and the previous token is
  // a Dollar or an At.
  bool glued_to_dollar_or_at() const {
    return !spaced && (previous_is(TokenKind::Dollar) || previous_is(TokenKind::At));
  }
  bool top_is(BracketKind k) const { return !brackets.empty() && brackets.back() == k; }

  // The "(" at `pos` follows a call head with no white space between.
  bool glued_to_call_head() const;
  // The token at `index` is one of the step tokens.
  bool is_step_token(std::size_t index) const;

  void emit(Token t) { tokens.push_back(std::move(t)); }
  Token name_here(std::u32string_view text, bool quoted) const {
    return Token::name(to_utf8(text), quoted, !spaced);
  }
};

// The decisions at "(" (short forms, regex, trait, predicate, shell literal,
// rounded quantifier); answers the index after what was consumed.
std::expected<std::size_t, QueryError> lex_open_paren(LexState& state);

// Placement checks of "%(" / "%%(" and "@(" at `pos`.
std::expected<void, QueryError> check_record_sigil(const LexState& state);
std::expected<void, QueryError> check_list_sigil(const LexState& state);
// The comma refusal when "," at `pos` is neither a separator nor ",__".
QueryError misplaced_comma();

}  // namespace nilvo
