/*
 * Decides which characters and names gemsu texts may use, splits texts into lines and derives
 * closing symbols. The name checks run over all_chars, which decodes the text and hands each
 * character to a rule with its position, so a rule can treat the first and last one apart. Nothing
 * here keeps state between calls.
 */
#include "gemsu/src/dialektos/dialektos.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>

namespace nilvo::gemsu {

namespace {

bool is_letter_or_digit(char32_t c) noexcept { return is_query_letter(c) || is_query_digit(c); }

bool is_upper_case(char32_t c) noexcept {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

// The characters of a text; a malformed byte is a character that passes no rule.
template <class F>
bool all_chars(std::string_view text, F&& f) {
  // index and count are in characters, not bytes, so i + 1 == n finds the last character even when
  // it is multi-byte. An empty text passes with no call of f, which is why the callers refuse it
  // first.
  std::size_t at = 0;
  std::size_t index = 0;
  const std::size_t count = code_point_count(text);
  while (at < text.size()) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, at, length);
    if (c == malformed_utf8 || !f(c, index, count)) return false;
    at += length;
    ++index;
  }
  return true;
}

char32_t partner(char32_t c) noexcept {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '<': return '>';
    case '>': return '<';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return c;
  }
}

}  // namespace

// The views point into text. "a\r\n\nb" gives "a", "" and "b"; a carriage return at the very end,
// with no line feed after it, stays.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

bool is_symbol_char(char32_t c) noexcept {
  if (c == '@' || c == '\\') return false;
  return !is_query_letter(c) && !is_query_digit(c) && !is_white_space(c);
}

bool is_valid_name(std::string_view text) noexcept {
  if (text.empty()) return false;
  // Only the ends are closed to hyphens, so "a--b" passes here, while the two rules below refuse
  // it.
  return all_chars(text, [](char32_t c, std::size_t i, std::size_t n) {
    if (is_letter_or_digit(c)) return true;
    return c == '-' && i != 0 && i + 1 != n;
  });
}

bool is_valid_sim_name(std::string_view text) noexcept {
  if (text.empty()) return false;
  // Carried from one character to the next, relying on all_chars going in order: "a.b" passes,
  // "a.-b" fails at the "-".
  bool joiner_before = false;
  return all_chars(text, [&](char32_t c, std::size_t i, std::size_t n) {
    if (is_letter_or_digit(c)) {
      joiner_before = false;
      return true;
    }
    const bool joiner = c == '-' || c == '.' || c == ':' || c == '_';
    if (!joiner || i == 0 || i + 1 == n || joiner_before) return false;
    joiner_before = true;
    return true;
  });
}

bool is_valid_identifier(std::string_view text) noexcept {
  if (text.empty()) return false;
  bool hyphen_before = false;
  return all_chars(text, [&](char32_t c, std::size_t i, std::size_t n) {
    if (c == '-') {
      if (i == 0 || i + 1 == n || hyphen_before) return false;
      hyphen_before = true;
      return true;
    }
    hyphen_before = false;
    // A digit may not come first: "h2" passes, "2h" does not.
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (i > 0 && c >= '0' && c <= '9');
    if (i == 0) return is_query_letter(c) && !is_upper_case(c);
    return is_letter_or_digit(c) && !is_upper_case(c);
  });
}

bool is_valid_name_alternatives(std::string_view text) noexcept {
  if (text.starts_with("^|")) text.remove_prefix(2);
  if (text.empty()) return false;
  while (true) {
    const std::size_t bar = text.find('|');
    // With no bar left, bar is npos and substr takes the whole rest. An empty part fails, so
    // "a||b" and "a|" are refused.
    if (!is_valid_sim_name(text.substr(0, bar))) return false;
    if (bar == std::string_view::npos) return true;
    text.remove_prefix(bar + 1);
  }
}

std::string closing_symbol(std::string_view symbol, bool matches_brackets) {
  if (symbol.size() >= 2 && symbol.front() == '{' && symbol.back() == '}') return std::string(symbol);
  std::u32string cs = to_code_points(symbol);
  // Reversed by code point, since reversing bytes would break multi-byte characters. "(*" becomes
  // "*(" and, with the brackets swapped, "*)".
  std::u32string reversed(cs.rbegin(), cs.rend());
  if (matches_brackets)
    for (char32_t& c : reversed) c = partner(c);
  return to_utf8(reversed);
}

}  // namespace nilvo::gemsu
