#pragma once

// XPath 1.0 location paths into query text. `translate_xpath` lexes the expression once into
// tokens with character offsets, then one parser walks them and writes the query's path text,
// collecting notes where the two languages differ. Child and descendant steps keep their "/"
// and "//", the axes become hops, attribute and text() steps the "::" projections, positional
// predicates position selections, other predicates conditions over relative paths; unions,
// count() and sum() close the query.
// Invariants: a pure function of the text, nothing kept between calls; what has no translation
// is refused by name (`Unsupported`), malformed input is a `Syntax` error at a character offset
// (0 where the input ran out); the first error ends the translation and no partial text is
// returned; any byte sequence is read without reading past its end (an invalid UTF-8 sequence
// is one unexpected character); groups and functions nest no deeper than the query parser
// reads (`max_nesting_depth`).

#include "nilvo-base/src/translation/translation.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- tokens

enum class XPathTokenKind : std::uint8_t {
  Slash,        // "/"
  DoubleSlash,  // "//"
  Pipe,         // "|"
  LBracket,     // "["
  RBracket,     // "]"
  LParen,       // "("
  RParen,       // ")"
  At,           // "@"
  Comma,        // ","
  Dot,          // "."
  DotDot,       // ".."
  Star,         // "*"
  Minus,        // "-"
  Compare,      // text: "=", "!=", "<", "<=", ">", ">="
  Number,       // text: as the query will carry it (".5" is "0.5")
  String,       // text: the content, quotes removed
  Name,         // text, possibly "prefix:local"; `call` when "(" follows directly
  Axis,         // text: a name followed directly by "::"
};

struct XPathToken {
  XPathTokenKind kind = XPathTokenKind::Slash;
  std::string text;
  bool call = false;
  std::size_t offset = 0;  // characters, not bytes

  // Kind and payload; the offset does not take part.
  friend bool operator==(const XPathToken& a, const XPathToken& b) noexcept {
    return a.kind == b.kind && a.text == b.text && a.call == b.call;
  }
};

// The token as messages show it: "/", "]", "name", "'content'", "axis::".
std::string display_xpath_token(const XPathToken& token);

// ---------------------------------------------------------------- errors

struct XPathError {
  enum class Kind : std::uint8_t { Syntax, Unsupported };
  Kind kind = Kind::Syntax;
  std::string message;     // Syntax: the message; Unsupported: the construct
  std::size_t offset = 0;  // Syntax only

  static XPathError syntax(std::string message, std::size_t offset) {
    return {Kind::Syntax, std::move(message), offset};
  }
  static XPathError unsupported(std::string construct) { return {Kind::Unsupported, std::move(construct), 0}; }

  // "XPath syntax error at offset {}: {}" or "unsupported XPath construct: {}".
  std::string display() const;

  friend bool operator==(const XPathError&, const XPathError&) = default;
};

// ---------------------------------------------------------------- lexing and quoting

// Every token of the source, or the first lexing error.
std::expected<std::vector<XPathToken>, XPathError> lex_xpath(std::string_view source);

// A name as query text: bare when every character may continue an XPath name and the query
// lexer reads it back as one word, else between single quotes; a name holding a single
// quote (none the lexer gives) has no form.
std::expected<std::string, XPathError> xpath_quote_name(std::string_view name);

// A string literal as query text: between double quotes with the query lexer's escapes,
// or between single quotes when it holds a double quote; both quote characters are refused.
std::expected<std::string, XPathError> xpath_quote_literal(std::string_view text);

// The prefix of starts-with() as regular-expression text: the twelve characters \^$.|?*+[]{}
// escaped, a line feed written as "\n".
std::string xpath_escape_prefix(std::string_view prefix);

// ---------------------------------------------------------------- the parser

// The cursor over one translation's tokens and the notes made so far.
class XPathParser {
 public:
  explicit XPathParser(std::vector<XPathToken> tokens) : tokens_(std::move(tokens)) {}

  // A copy of the current token (none past the end); advances in both cases.
  std::optional<XPathToken> next();
  // Passes the current token when it equals `token`; else Syntax "expected {what}" at the
  // offset of the token found (0 at the end).
  std::expected<void, XPathError> expect(const XPathToken& token, std::string_view what);
  void note(std::string text) { notes_.push_back(std::move(text)); }

  // Location paths: one or more joined by " || ", and one with whether it projects.
  std::expected<std::string, XPathError> parse_union();
  struct Path {
    std::string text;
    bool projects = false;
  };
  std::expected<Path, XPathError> parse_path();

  // Predicate expressions.
  struct Operand {
    std::string text;
    bool is_path = false;
    std::string_view function = {};  // "not", "contains" or "starts-with" for a function's result
  };
  std::expected<std::string, XPathError> parse_or();
  std::expected<std::string, XPathError> parse_and();
  std::expected<std::string, XPathError> parse_comparison();
  std::expected<Operand, XPathError> parse_operand();
  std::expected<Operand, XPathError> parse_predicate_path();

  const XPathToken* current() const noexcept { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  std::vector<std::string> take_notes() { return std::move(notes_); }

 private:
  using Level = std::expected<std::string, XPathError> (XPathParser::*)();
  std::expected<std::string, XPathError> parse_joined(std::string_view word, std::string_view joiner, Level member);
  std::expected<void, XPathError> parse_predicates(std::string& out, bool abbreviated);
  std::expected<std::string, XPathError> parse_positional(bool abbreviated);
  std::expected<std::string, XPathError> parse_group(std::string_view open, std::string_view close);
  std::expected<void, XPathError> expect_empty_call();

  std::vector<XPathToken> tokens_;
  std::vector<std::string> notes_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;  // groups and functions open around the current token
};

// The whole expression as query text with its notes (a note equal to the one right before
// it dropped), or the first error.
std::expected<Translation, XPathError> translate_xpath(std::string_view source);

}  // namespace nilvo
