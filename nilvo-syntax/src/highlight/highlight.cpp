/*
 * Turns query text into the same text with ANSI colour codes around the stretches that have a
 * colour. highlight_query walks the text from the front, and scan_token picks a rule from the byte
 * at the current position, handing whatever no rule claims to scan_rest. Both answer with an end
 * offset and a colour, and the next scan starts at that offset, so no state passes between spans.
 * Each end must lie beyond its start, or the loop would not finish.
 */
#include "nilvo-syntax/src/highlight/highlight.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-syntax/src/catalog/builtins.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <cstddef>

namespace nilvo {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
// Bold sets built-ins apart from sigil and push names, which use the same cyan (36) without it.
constexpr std::string_view kBuiltin = "\x1b[1;36m";
constexpr std::string_view kString = "\x1b[32m";
constexpr std::string_view kNumber = "\x1b[35m";
constexpr std::string_view kOperator = "\x1b[33m";
constexpr std::string_view kPath = "\x1b[34m";
constexpr std::string_view kName = "\x1b[36m";

// Tried in this order; the first prefix of the text wins (so ":" shadows
// "::::" on purpose: the colour is the same either way).
constexpr std::array<std::string_view, 77> kOperators = {
    ".τουλάχιστον.", ".τουλαχιστον.", ".μεγαλύτερο.", ".μεγαλυτερο.", ".μικρότερο.", ".μικροτερο.",
    ".τοπολύ.",      ".τοπολυ.",      ".неболее.",    ".неменее.",    ".менее.",      ".более.",
    "(())",          "((_))",         "(_)",          "(.)",          "(*.)",         "(*-)",
    "(*)",           "(-)",           ",__",          "*__",          ":=:?",         ":=:",
    ":",             "::::",          ";;;",          ";;-",          ":::",          "::;",
    "::",            ":--",           ":-",           "--:",          "-:",           "-;;",
    "-;",            ";-",            "(?",           "(:",           "(;",           "(+",
    "<=>?",          "<=>",           "-->",          "<--",          "~>",           "<~",
    "->",            "<-",            "--",           "@|",           "&&",           "||",
    "!==",           "==",            "=~",           "!~",           "?=",           ">=",
    "<=",            "!=",            "*=",           "|",            "!",            "=",
    "<",             ">",             "+",            "{",            "}",            "?",
    "(",             ")",             "[",            "]",            ",",
};

constexpr std::array<std::string_view, 9> kKeywords = {"def", "macro", "not", "and", "or", "et", "ou", "vel", "non"};

// Plain ASCII ranges, independent of locale: bytes of a multi-byte UTF-8 character fail all three
// tests, whether char is signed or not.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_letter(c) || is_ascii_digit(c); }
bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_builtin_word(std::string_view word) {
  const BuiltinEntry* entry = find_builtin(word);
  // A row that is neither a stage nor callable per capsa does not count as built-in here; its name
  // is coloured only if it is also a keyword.
  if (entry != nullptr && (entry->kind != BuiltinKind::PerCapsa || entry->per_capsa != 0)) return true;
  for (std::string_view keyword : kKeywords)
    if (word == keyword) return true;
  return false;
}

// Where the word that starts at `at` ends.
std::size_t word_end(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i < text.size()) {
    const char c = text[i];
    if (is_alnum(c) || c == '_') {
      ++i;
      continue;
    }
    // A hyphen belongs to the word unless it begins an operator: "a->b" ends after "a", as does
    // "a-:b", but "a-::b" keeps the hyphen and ends before the colons.
    if (c != '-') break;
    if (i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '-' || next == ';' || next == '>') break;
      if (next == ':' && !(i + 2 < text.size() && text[i + 2] == ':')) break;
    }
    ++i;
  }
  return i;
}

// One painted stretch: where it ends and the colour that opens it.
struct Painted {
  std::size_t end = 0;
  // Views one of the colour constants, so it stays valid after the scan returns.
  std::string_view prefix;  // empty for plain text
};

Painted scan_rest(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  // Longer path spellings go first, otherwise "//" would be taken as two "/" spans.
  if (rest.starts_with("..//")) return {at + 4, kPath};
  if (rest.starts_with("../")) return {at + 3, kPath};
  if (rest.starts_with("//")) return {at + 2, kPath};
  if (rest.starts_with("/")) return {at + 1, kPath};
  for (std::string_view op : kOperators)
    if (rest.starts_with(op)) return {at + op.size(), kOperator};
  const std::size_t length = code_point_length(text, at);
  // The fallback of one byte keeps the scan moving when no code point length is found.
  return {at + (length == 0 ? 1 : length), {}};
}

Painted scan_token(std::string_view text, std::size_t at) {
  const std::size_t n = text.size();
  const char c = text[at];
  if (is_space(c)) {
    std::size_t i = at;
    while (i < n && is_space(text[i])) ++i;
    return {i, {}};
  }
  if (c == '"' || c == '\'') {
    // A backslash skips the byte after it, so an escaped quote does not close the text.
    std::size_t i = at + 1;
    while (i < n && text[i] != c) i += text[i] == '\\' ? 2 : 1;
    return {i < n ? i + 1 : n, kString};
  }
  // Must precede the sigil rule, which would split "@|" and colour the "@" as a name.
  if (c == '@' && at + 1 < n && text[at + 1] == '|') return scan_rest(text, at);
  if (c == '$' || c == '%' || c == '@') {
    std::size_t i = at + 1;
    while (i < n && (text[i] == '$' || text[i] == '*' || text[i] == '-' || text[i] == '.')) ++i;
    while (i < n && (is_alnum(text[i]) || text[i] == '_' || text[i] == '-')) ++i;
    return {i, kName};
  }
  if (is_ascii_digit(c)) {
    std::size_t i = at;
    while (i < n && is_ascii_digit(text[i])) ++i;
    // The point needs a digit after it: "3.5" is one number, while "3.x" gives "3" and then the
    // push name ".x".
    if (i + 1 < n && text[i] == '.' && is_ascii_digit(text[i + 1])) {
      ++i;
      while (i < n && is_ascii_digit(text[i])) ++i;
    }
    if (i < n && is_letter(text[i])) {
      // A unit must start with a letter but may then hold signs: "12km/h" is one span, "5-3" stops
      // after the 5.
      while (i < n && (is_alnum(text[i]) || text[i] == '%' || text[i] == '*' || text[i] == '-' || text[i] == '/' ||
                       text[i] == '^'))
        ++i;
    }
    return {i, kNumber};
  }
  // Only an ASCII letter or underscore starts a push name, so dotted Greek and Cyrillic operators
  // still reach the operator table.
  if (c == '.' && at + 1 < n && (is_letter(text[at + 1]) || text[at + 1] == '_')) {
    std::size_t i = at + 1;
    while (i < n && (is_alnum(text[i]) || text[i] == '_' || text[i] == '-')) ++i;
    return {i, kName};
  }
  if (is_letter(c) || c == '_') {
    const std::size_t end = word_end(text, at);
    const std::string_view word = text.substr(at, end - at);
    // Underscores are word characters, so a lone "__" arrives here and not at the operator table;
    // "__x" is an ordinary word.
    if (word == "__") return {end, kOperator};
    return {end, is_builtin_word(word) ? kBuiltin : std::string_view{}};
  }
  return scan_rest(text, at);
}

}  // namespace

std::string highlight_query(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const Painted token = scan_token(text, at);
    const std::string_view span = text.substr(at, token.end - at);
    if (token.prefix.empty()) {
      out += span;
    } else {
      out += token.prefix;
      out += span;
      out += kReset;
    }
    at = token.end;
  }
  return out;
}

}  // namespace nilvo
