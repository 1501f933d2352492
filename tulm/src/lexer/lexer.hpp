#pragma once

// The reader's first stage: a whole notation text cut into its lines, each line
// classified as exactly one token, after the text as a whole has been checked
// (no byte-order mark, UTF-8, no NUL or lone carriage return, a final line
// feed). The lexer validates the shape of each line only; it never looks across
// lines (but for one pre-scan for a units declaration) and interprets no value.
// Tokens are views into the text: the list must not outlive it.
//
// The grammars of annotation-item lists and unit definitions are not in this
// build: a line that only they could accept is refused (InvalidConstraint), or,
// where the line would be Meta without them, kept as Meta. An annotation line
// ("!" and a type name, an optional ":" and unit) and the words after a table
// section's path (the table constraints) are checked; a unit is checked for
// its form only, not against the unit tables.

#include "tulm/src/builder/builder.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// A fault and where: the 1-based line, 0 when it concerns the text as a whole.
struct LexErrorAt {
  LexError error = LexError::InvalidKey;
  std::size_t line = 0;

  friend bool operator==(const LexErrorAt&, const LexErrorAt&) = default;
};

// The variant's name: "Bom", "MissingFinalEol", ...
std::string_view lex_error_name(LexError error) noexcept;
// The code users see: "BOM_ERROR", "MISSING_FINAL_EOL_ERROR", ...
std::string_view lex_error_code(LexError error) noexcept;
// The code, then " (line N)" when the line is known.
std::string lex_error_display(const LexErrorAt& error);
// "LexErrorAt { error: MissingFinalEol, line: 0 }"
std::string lex_error_debug(const LexErrorAt& error);

enum class TokenKind : std::uint8_t {
  Blank = 0,         // an empty or blank line; a first line that begins "#!"
  Comment = 1,       // text: after the "#"
  Doc = 2,           // text: after the "//"
  Decl = 3,          // text: the line without its leading blanks (".!" or ".?" kept)
  SectionOpen = 4,   // text: between "[" and "]"
  SectionClose = 5,  // "[]"
  NsOpen = 6,        // text: between "(" and ")"
  NsClose = 7,       // "()"
  Content = 8,       // text: the key (sigil kept, trailing blanks removed); value: after the "="
  Meta = 9,          // text: the line without its leading blanks
  VarSplat = 10,     // text: the identifier after "$/."
};

struct Token {
  TokenKind kind = TokenKind::Blank;
  std::string_view text;
  std::string_view value;  // Content only
};

struct TokenAt {
  Token token;
  std::size_t line = 0;  // 1-based
};

// One to three "."-separated parts of decimal digits, the first the number 1.
bool version_is_supported(std::string_view version) noexcept;

// One token per line, in order; the empty text gives none.
std::expected<std::vector<TokenAt>, LexErrorAt> lex_tulm(std::string_view text, LexProfile profile);

}  // namespace nilvo
