#pragma once

// The reader's first stage: a whole notation text cut into its lines, each line
// classified as exactly one token, after the text as a whole has been checked
// (no byte-order mark, UTF-8, no NUL or lone carriage return, a final line
// feed). The lexer validates the shape of each line only; it never looks across
// lines (but for one pre-scan for a units declaration) and interprets no value.
// Tokens are views into the text: the list must not outlive it.
//
// Annotation lines, the item lists of type libraries and the dimension lines of
// unit libraries are read by their own readers (src/anno, src/library), which
// only accept or refuse a line here; the words after a table section's path
// are read as table constraints. In a type library that declares no units of
// its own, an annotation's units must be known to the built-in unit system.

#include "tulm/src/builder/builder.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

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

// One to three "."-separated parts of one to nine decimal digits, the first the number 1.
bool version_is_supported(std::string_view version) noexcept;

// Nothing when the text's first line (its second after a "#!" line) is ".!"
// and `kind`, then its end or a blank; else FormatKind at the line checked.
std::optional<LexErrorAt> check_format_line(std::string_view text, std::string_view kind);
inline bool declares_format(std::string_view text, std::string_view kind) { return !check_format_line(text, kind); }

// A version word that reads as 1.0.0: one to three decimal components, the
// first 1 and the rest 0 ("+" and leading zeros allowed on each).
bool is_supported_version(std::string_view word);

// What follows a header's format word with an optional version before it:
// " 1 std/net" and " std/net" both give "std/net".
std::string_view header_argument(std::string_view rest);

// One token per line, in order; the empty text gives none.
std::expected<std::vector<TokenAt>, LexErrorAt> lex_tulm(std::string_view text, LexProfile profile);

// The same tokens handed to `take` one at a time, in order, with no list kept:
// nothing when every line lexed, else the fault lex_tulm answers. A fault of
// the text as a whole comes before any token; a line's fault after the tokens
// of the lines before it.
std::optional<LexErrorAt> lex_tulm_each(std::string_view text, LexProfile profile,
                                        const std::function<void(const TokenAt&)>& take);

}  // namespace nilvo
