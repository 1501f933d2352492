#pragma once

// Internal to the lexer: the state of one lexer run, shared by the main loop and the
// parenthesis and placement steps, and the readers it calls for tokens longer than a fixed
// spelling. Indices are positions in the code points of the query text.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- quoted texts, quantifiers and substitutions
// The readers the lexer calls for tokens longer than a fixed spelling: quoted
// and interpolated texts, quantifiers and substitution literals. Indices are
// positions in the code points of the query text.

struct QuotedText {
  std::vector<InterpPart> parts;  // no parts for an empty text
  std::size_t next = 0;           // after the closing character
};

// From `start` (after the opening quote) to `closer`, with "${…}" and "(,…)"
// holes and the backslash escapes. A `closer` of `end_of_text` closes at the
// end of `chars` (a shell literal's body).
std::expected<QuotedText, QueryError> read_quoted_text(std::u32string_view chars, std::size_t start,
                                                       char32_t closer);

struct QuantifierBounds {
  std::uint64_t min = 0;
  std::optional<std::uint64_t> max;
  std::size_t next = 0;  // after the closer
};

// "{n}", "{m;n}", "{m;}" from after "{" with closer '}', or the rounded form
// from after "(+" with closer ')'.
std::expected<QuantifierBounds, QueryError> read_quantifier(std::u32string_view chars, std::size_t start,
                                                           char32_t closer);

// Skips white space, takes ASCII digits, skips white space; none without
// digits or when the number passes the unsigned 64-bit range.
std::optional<std::uint64_t> read_quantifier_number(std::u32string_view chars, std::size_t& index);

// "s/pattern/replacement/mods" with `s_index` on the "s": appends one Subst
// token and answers the index after the mods.
std::expected<std::size_t, QueryError> read_substitution_literal(std::u32string_view chars, std::size_t s_index,
                                                                 std::vector<Token>& tokens);

// ---------------------------------------------------------------- parenthesis forms
// The readers behind the parenthesis forms: regex literals, the trait test
// at "(:" and shell literals.

struct RegexLiteral {
  std::string pattern;  // "(?flags)" first when flags were written
  std::size_t next = 0;  // after the closing ")"
};

// From after "(/". None when the text is no regex literal (a line feed or
// the end before "/)" or "/flags)").
std::optional<RegexLiteral> read_regex_literal(std::u32string_view chars, std::size_t start, bool flags_allowed);
// The same; on no result `stopped` is the index of the line feed or the end
// where the attempt gave up.
std::optional<RegexLiteral> read_regex_literal(std::u32string_view chars, std::size_t start, bool flags_allowed,
                                               std::size_t& stopped);

// Answers whether "(:" opens a trait, for every "(:" of one text. The
// balancing parentheses and the refused characters are found in one pass on
// construction, so each question costs a lookup.
class TraitScanner {
 public:
  explicit TraitScanner(std::u32string_view chars);
  // `start` is the index after "(:".
  bool opens_trait(std::size_t start) const;

 private:
  std::vector<std::size_t> closing_;  // per "(": index of its ")", or npos
  std::vector<std::size_t> refused_before_;  // refused characters in [0, i)
  std::u32string_view chars_;
};

// One question without a scanner kept around.
bool opens_trait(std::u32string_view chars, std::size_t start);

struct ShellBody {
  std::u32string body;
  std::size_t next = 0;  // after the balancing ")"
};

// From after "(;" to the ")" that balances the "(".
std::expected<ShellBody, QueryError> read_shell_literal_body(std::u32string_view chars, std::size_t start);

// ---------------------------------------------------------------- the lexer's state
// The state of one lexer run, shared by the main loop and the parenthesis
// and placement steps. Internal to the lexer.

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
