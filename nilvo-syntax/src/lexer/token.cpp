/*
 * Builds lexer tokens and prints them in a debug text form. The factories start from
 * Token::simple, which sets the kind, and then fill the fields which that kind uses, so different
 * kinds share one flat struct. append_token_debug does the printing: it writes the kind's name
 * from the table and then the payload fields that belong to the kind. token_debug,
 * optional_token_debug and the stream operator for Token wrap it. A new kind therefore needs a
 * table entry, and a printing case as well if it carries a payload.
 */
#include "nilvo-syntax/src/lexer/lexer.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <array>
#include <ostream>

namespace nilvo {

namespace {

// Indexed by the enumerator's numeric value, so the order here must follow TokenKind exactly. A
// missing entry would still compile and leave an empty name at the end of the table.
constexpr std::array<std::string_view, token_kind_count> token_kind_names = {
    "Slash",          "SlashSlash",        "Backslash",    "BackslashBackslash",
    "Gt",             "NextSibling",       "PrevSibling",  "FollowingSiblings",
    "Lt",             "PrecedingSiblings", "Question",     "QuestionEq",
    "Coalesce",       "AppendPipe",        "Bang",         "Caret",
    "Hash",           "Dollar",            "ColonColon",   "ColonColonColon",
    "SemiSemiSemi",   "Pipe",              "PipePipe",     "LBracket",
    "RBracket",       "LParen",            "MarkOpen",     "IdAnchorOpen",
    "Driver",         "RParen",            "Comma",        "Eq",
    "OptEq",          "Ne",                "Le",           "Ge",
    "MatchEq",        "NotMatchEq",        "Contains",     "ArrowOut",
    "ArrowIn",        "DashDash",          "At",           "Percent",
    "Amp",            "AmpAmp",            "Colon",        "Field",
    "Capsa",          "PercentPlus",       "Semi",         "Correlate",
    "Resolve",        "ValueMatch",        "ReverseResolve", "Quant",
    "Regex",          "Subst",             "Name",         "Interp",
    "Shell",
};

// Pins Shell as the last enumerator. It checks the count and not the order, so enum and table have
// to be reordered together.
static_assert(static_cast<std::size_t>(TokenKind::Shell) + 1 == token_kind_count);

const char* bool_text(bool b) { return b ? "true" : "false"; }

// Writes the separator before each part except the first, so no parts give "[]" and two give "[a,
// b]".
void append_parts(std::string& out, const std::vector<InterpPart>& parts) {
  out += '[';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ", ";
    out += interp_part_debug(parts[i]);
  }
  out += ']';
}

}  // namespace

// A value past the end of the table yields "?" instead of reading out of bounds.
std::string_view token_kind_name(TokenKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < token_kind_names.size() ? token_kind_names[i] : std::string_view("?");
}

// Fields other than the kind keep their defaults. The factories below build on this and overwrite
// just what they need.
Token Token::simple(TokenKind kind) {
  Token t;
  t.kind = kind;
  return t;
}

// The text is taken by value and moved in, so a caller that passes a temporary pays for no copy.
Token Token::name(std::string text, bool quoted, bool glued) {
  Token t = simple(TokenKind::Name);
  t.text = std::move(text);
  t.quoted = quoted;
  t.glued = glued;
  return t;
}

Token Token::gt(bool spaced, bool before) {
  Token t = simple(TokenKind::Gt);
  t.spaced = spaced;
  t.before = before;
  return t;
}

Token Token::lt(bool spaced, bool before) {
  Token t = simple(TokenKind::Lt);
  t.spaced = spaced;
  t.before = before;
  return t;
}

Token Token::question(bool spaced) {
  Token t = simple(TokenKind::Question);
  t.spaced = spaced;
  return t;
}

Token Token::colon(bool spaced) {
  Token t = simple(TokenKind::Colon);
  t.spaced = spaced;
  return t;
}

Token Token::append_pipe(bool overwrite) {
  Token t = simple(TokenKind::AppendPipe);
  t.overwrite = overwrite;
  return t;
}

Token Token::following_siblings(char32_t flag) {
  Token t = simple(TokenKind::FollowingSiblings);
  t.flag = flag;
  return t;
}

Token Token::preceding_siblings(char32_t flag) {
  Token t = simple(TokenKind::PrecedingSiblings);
  t.flag = flag;
  return t;
}

// Stored in the same field that Name, Regex and the pattern of Subst use, so the kind must be
// checked before text is read.
Token Token::capsa(std::string text) {
  Token t = simple(TokenKind::Capsa);
  t.text = std::move(text);
  return t;
}

// The bounds are stored as given, with no check that min is at most max. An empty max is a state
// of its own: quant(2, nullopt) prints as "Quant { min: 2, max: None }".
Token Token::quant(std::uint64_t min, std::optional<std::uint64_t> max) {
  Token t = simple(TokenKind::Quant);
  t.min = min;
  t.max = max;
  return t;
}

Token Token::regex(std::string pattern) {
  Token t = simple(TokenKind::Regex);
  t.text = std::move(pattern);
  return t;
}

// The pattern goes into text, as it does for Regex; only the replacement and the modifiers have
// fields of their own.
Token Token::subst(std::string pattern, std::string replacement, std::string mods) {
  Token t = simple(TokenKind::Subst);
  t.text = std::move(pattern);
  t.replacement = std::move(replacement);
  t.mods = std::move(mods);
  return t;
}

// Interp and Shell carry the same kind of part list and are told apart by the token kind alone.
Token Token::interp(std::vector<InterpPart> parts) {
  Token t = simple(TokenKind::Interp);
  t.parts = std::move(parts);
  return t;
}

Token Token::shell(std::vector<InterpPart> parts) {
  Token t = simple(TokenKind::Shell);
  t.parts = std::move(parts);
  return t;
}

std::string char_debug(char32_t c) {
  // The text form's escapes and printable set, with the quotes swapped: a
  // single quote is escaped, a double quote is not.
  if (c == U'\'') return "'\\''";
  // Answered here because the general path would keep the backslash that debug_quote puts before a
  // double quote.
  if (c == U'"') return "'\"'";
  std::string utf8;
  append_utf8(utf8, c);
  std::string quoted = debug_quote(utf8);
  // Relies on debug_quote returning the text between one quote character at each end; these two
  // writes replace that pair. The letter i goes from "i" in double quotes to 'i' in single ones.
  quoted.front() = '\'';
  quoted.back() = '\'';
  return quoted;
}

// A part that is not Text prints as a Hole, so a third part kind would need its own branch here.
std::string interp_part_debug(const InterpPart& part) {
  std::string out = part.kind == InterpPart::Kind::Text ? "Text(" : "Hole(";
  append_debug_quote(out, part.text);
  out += ')';
  return out;
}

// Appends to out without clearing it, which lets optional_token_debug write its wrapper around the
// token. A following-siblings token with flag i comes out as FollowingSiblings('i').
void append_token_debug(std::string& out, const Token& t) {
  out += token_kind_name(t.kind);
  switch (t.kind) {
    case TokenKind::Gt:
    case TokenKind::Lt:
      out += " { spaced: ";
      out += bool_text(t.spaced);
      out += ", before: ";
      out += bool_text(t.before);
      out += " }";
      break;
    case TokenKind::Question:
    case TokenKind::Colon:
      out += " { spaced: ";
      out += bool_text(t.spaced);
      out += " }";
      break;
    case TokenKind::AppendPipe:
      out += " { overwrite: ";
      out += bool_text(t.overwrite);
      out += " }";
      break;
    case TokenKind::FollowingSiblings:
    case TokenKind::PrecedingSiblings:
      out += '(';
      out += char_debug(t.flag);
      out += ')';
      break;
    case TokenKind::Capsa:
    case TokenKind::Regex:
      out += '(';
      append_debug_quote(out, t.text);
      out += ')';
      break;
    case TokenKind::Quant:
      out += " { min: ";
      out += std::to_string(t.min);
      out += ", max: ";
      out += t.max ? "Some(" + std::to_string(*t.max) + ")" : std::string("None");
      out += " }";
      break;
    case TokenKind::Subst:
      out += " { pattern: ";
      append_debug_quote(out, t.text);
      out += ", replacement: ";
      append_debug_quote(out, t.replacement);
      out += ", mods: ";
      append_debug_quote(out, t.mods);
      out += " }";
      break;
    case TokenKind::Name:
      out += " { text: ";
      append_debug_quote(out, t.text);
      out += ", quoted: ";
      out += bool_text(t.quoted);
      out += ", glued: ";
      out += bool_text(t.glued);
      out += " }";
      break;
    case TokenKind::Interp:
    case TokenKind::Shell:
      out += '(';
      append_parts(out, t.parts);
      out += ')';
      break;
    // Kinds without a payload print as the bare name. A new kind with a payload also lands here,
    // with its fields left out, until it gets a case.
    default:
      break;
  }
}

std::string token_debug(const Token& token) {
  std::string out;
  append_token_debug(out, token);
  return out;
}

// A null pointer stands for no token and prints as "None"; a real token is wrapped in "Some(...)".
std::string optional_token_debug(const Token* token) {
  if (token == nullptr) return "None";
  std::string out = "Some(";
  append_token_debug(out, *token);
  out += ')';
  return out;
}

std::ostream& operator<<(std::ostream& os, const Token& token) { return os << token_debug(token); }

std::ostream& operator<<(std::ostream& os, const TokenSpan& span) {
  return os << '(' << span.start << ", " << span.end << ')';
}

}  // namespace nilvo
