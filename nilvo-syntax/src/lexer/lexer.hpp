#pragma once

// The query's text into tokens. `lex_query` walks the text once, as code points, with a
// small state (the open brackets, whether white space came before, the trait scanner built
// at the first "(:"), and answers the tokens with their character spans or the first
// refusal. The 61 token kinds keep a fixed order: the parser and the placement checks test
// kinds by index. Longer spellings have readers of their own (quoted and interpolated texts,
// quantifiers, regex, trait tests, shell and substitution literals), internal to this folder
// in readers.hpp.
// Invariants: lexing is pure; every error is a lex error except an unrecognised character
// (not yet supported), and none carries a position (the parser's door positions its own);
// spans count code points, end exclusive; holes nest at most as deep as the parser goes, so
// a text nested past that is refused in one pass over it.

#include "nilvo-base/src/error/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- tokens
// Tokens of the query language. The 61 kinds keep their fixed order: the
// parser and the placement checks test kinds by index.

enum class TokenKind : std::uint8_t {
  Slash = 0,               // "/"
  SlashSlash,              // "//"
  Backslash,               // "\"; "/.." at a word end
  BackslashBackslash,      // "\\"; "/..." at a word end
  Gt,                      // ">"; the ")" closing a trait            {spaced, before}
  NextSibling,             // ";-"
  PrevSibling,             // "-;"
  FollowingSiblings,       // ">>", ";;-", then "?" or "!"            (flag)
  Lt,                      // "<"; the "(:" opening a trait           {spaced, before}
  PrecedingSiblings,       // "<<", "-;;", then "?" or "!"            (flag)
  Question,                // "?"                                     {spaced}
  QuestionEq,              // "?="
  Coalesce,                // "??"
  AppendPipe,              // "+|", "+__", then "!"                   {overwrite}
  Bang,                    // "!"
  Caret,                   // "^"; "(())"
  Hash,                    // "#"
  Dollar,                  // "$"
  ColonColon,              // "::"
  ColonColonColon,         // ":::" core metadata
  SemiSemiSemi,            // "::::" adapter metadata
  Pipe,                    // "|"; "__"
  PipePipe,                // "||"
  LBracket,                // "["; "(?"
  RBracket,                // "]"; the ")" closing a predicate
  LParen,                  // "("
  MarkOpen,                // first token of a mark form
  IdAnchorOpen,            // "((!"
  Driver,                  // "_"; "((0))"
  RParen,                  // ")"
  Comma,                   // "," followed by white space
  Eq,                      // "="
  OptEq,                   // "=" glued to an option word
  Ne,                      // "!="
  Le,                      // "<="
  Ge,                      // ">="
  MatchEq,                 // "=="
  NotMatchEq,              // "!=="
  Contains,                // "*="
  ArrowOut,                // "->", ":-"
  ArrowIn,                 // "<-", "-:"
  DashDash,                // "--"
  At,                      // "@"
  Percent,                 // "%"
  Amp,                     // "&"
  AmpAmp,                  // "&&"
  Colon,                   // ":"                                     {spaced}
  Field,                   // ":" glued to the word after it
  Capsa,                   // ":.", ":@.", ":%.", ":%%." and a word   (text)
  PercentPlus,             // "%+"
  Semi,                    // ";"
  Correlate,               // "<=>", ":=:"
  Resolve,                 // "-->", ":--"
  ValueMatch,              // "=>"
  ReverseResolve,          // "<--", "--:"
  Quant,                   // "{m;n}", "(+m;n)"                       {min, max}
  Regex,                   // "(/.../flags)"                          (text: the pattern)
  Subst,                   // "s/.../.../mods" after a pipe           {text: pattern, replacement, mods}
  Name,                    // words, numbers, dates, quoted texts     {text, quoted, glued}
  Interp,                  // a double-quoted text with holes         (parts)
  Shell,                   // a backtick text, "(;...)"               (parts)
};

inline constexpr std::size_t token_kind_count = 61;

// The kind's name as printed: "Slash", "Name", ...
std::string_view token_kind_name(TokenKind kind) noexcept;

// One part of an interpolated or shell text: literal text, or the unparsed
// source text of a hole.
struct InterpPart {
  enum class Kind : std::uint8_t { Text, Hole };
  Kind kind = Kind::Text;
  std::string text;

  static InterpPart literal(std::string text) { return {Kind::Text, std::move(text)}; }
  static InterpPart hole(std::string text) { return {Kind::Hole, std::move(text)}; }

  friend bool operator==(const InterpPart&, const InterpPart&) = default;
};

// The token classes of steps, once: each parser rule accepts the union of the
// classes it takes.
// "/", "//", "\", "\\": child, descendant, parent and ancestor hops.
constexpr bool is_tree_hop_token(TokenKind k) noexcept {
  return k == TokenKind::Slash || k == TokenKind::SlashSlash || k == TokenKind::Backslash ||
         k == TokenKind::BackslashBackslash;
}
// ";-" and "-;": the next and the previous sibling.
constexpr bool is_near_sibling_token(TokenKind k) noexcept {
  return k == TokenKind::NextSibling || k == TokenKind::PrevSibling;
}
// The four sibling hops: the near ones and all following or preceding siblings.
constexpr bool is_sibling_hop_token(TokenKind k) noexcept {
  return is_near_sibling_token(k) || k == TokenKind::FollowingSiblings || k == TokenKind::PrecedingSiblings;
}
// "->", "<-", "--": the reference hops.
constexpr bool is_edge_hop_token(TokenKind k) noexcept {
  return k == TokenKind::ArrowOut || k == TokenKind::ArrowIn || k == TokenKind::DashDash;
}
// "::", ":::", ";;;": the projections.
constexpr bool is_projection_token(TokenKind k) noexcept {
  return k == TokenKind::ColonColon || k == TokenKind::ColonColonColon || k == TokenKind::SemiSemiSemi;
}

// One token. Only the payload fields of its kind are meaningful; the others
// keep their defaults, so tokens built by the factories compare by value.
struct Token {
  TokenKind kind = TokenKind::Slash;
  // Gt, Lt: white space (or the end) directly after; Question, Colon: white
  // space on both sides.
  bool spaced = false;
  // Gt, Lt: white space (or the start) directly before.
  bool before = false;
  bool overwrite = false;  // AppendPipe: "!" follows the pipe
  bool quoted = false;     // Name: came from single or double quotes
  bool glued = false;      // Name: no white space before it (false for the first token)
  // FollowingSiblings, PrecedingSiblings: '?', '!' or ' ' when none.
  char32_t flag = U' ';
  std::uint64_t min = 0;             // Quant
  std::optional<std::uint64_t> max;  // Quant: none for "{m;}"
  // Name text, Capsa text, Regex pattern, Subst pattern.
  std::string text;
  std::string replacement;  // Subst
  std::string mods;         // Subst
  std::vector<InterpPart> parts;  // Interp, Shell

  static Token simple(TokenKind kind);
  static Token name(std::string text, bool quoted, bool glued);
  static Token gt(bool spaced, bool before);
  static Token lt(bool spaced, bool before);
  static Token question(bool spaced);
  static Token colon(bool spaced);
  static Token append_pipe(bool overwrite);
  static Token following_siblings(char32_t flag);
  static Token preceding_siblings(char32_t flag);
  static Token capsa(std::string text);
  static Token quant(std::uint64_t min, std::optional<std::uint64_t> max);
  static Token regex(std::string pattern);
  static Token subst(std::string pattern, std::string replacement, std::string mods);
  static Token interp(std::vector<InterpPart> parts);
  static Token shell(std::vector<InterpPart> parts);

  bool is(TokenKind k) const noexcept { return kind == k; }
  // An unquoted Name with exactly this text.
  bool is_word(std::string_view word) const noexcept {
    return kind == TokenKind::Name && !quoted && text == word;
  }

  friend bool operator==(const Token&, const Token&) = default;
};

using QueryToken = Token;

// Character indices (code points) of the scan that produced a token; end
// exclusive.
struct TokenSpan {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const TokenSpan&, const TokenSpan&) = default;
};

// The printed form used in parser messages: `Hash`, `Gt { spaced: true, before: false }`,
// `Name { text: "x", quoted: false, glued: true }`, `FollowingSiblings('?')`,
// `Interp([Text("a"), Hole("x")])`.
std::string token_debug(const Token& token);
void append_token_debug(std::string& out, const Token& token);
// `None` for no token, else `Some(` the printed form `)`.
std::string optional_token_debug(const Token* token);

// The printed forms of a character and of an interpolation part.
std::string char_debug(char32_t c);
std::string interp_part_debug(const InterpPart& part);

std::ostream& operator<<(std::ostream& os, const Token& token);
std::ostream& operator<<(std::ostream& os, const TokenSpan& span);

// ---------------------------------------------------------------- the lexer
// The query lexer: query text to tokens with character spans, or the first
// refusal. Errors carry no position; the parser's entry positions its own.

struct LexedQuery {
  std::vector<Token> tokens;
  std::vector<TokenSpan> spans;  // one per token, in token order
};

// The deepest a query may nest: holes in texts in holes, as the lexer reads
// them, and every recursion of the parser. One limit for both, one message.
inline constexpr std::uint64_t max_nesting_depth = 64;
// "query nested more than 64 levels deep"
std::string nesting_message();

// Pure; every error is of kind Lex except an unrecognised character
// (Unsupported).
std::expected<LexedQuery, QueryError> lex_query(std::string_view text);
// The same run without the spans.
std::expected<std::vector<Token>, QueryError> lex_query_tokens(std::string_view text);

// Letters and digits in the Unicode sense, "*", "+", "-", ".", "_".
bool is_query_name_char(char32_t c) noexcept;

// "-", a letter, then only letters, digits, "-" and "_" ("-n", "-max-depth").
bool is_option_word(std::string_view text);

// The spacing rule of the spaced operators ("==", ">=", "&&", ...): white
// space or the start before, white space or the end after. `next` is none at
// the end of the text.
std::expected<void, QueryError> check_operator_spacing(std::string_view op, bool glued,
                                                       std::optional<char32_t> next);

}  // namespace nilvo
