/*
 * Turns text into a double-quoted, escaped form in a single pass over its bytes. Each step decodes
 * one UTF-8 character, then writes it as is, as a short escape or as a hex code point, while bytes
 * that do not decode are written one by one in hex. The appending function does the work, and the
 * other wraps it in a fresh string.
 */
#include "nilvo/src/debug_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace nilvo {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at `i`, 0 when the bytes there
// are not one; `cp` receives the code point.
// The character at byte `i` and its length; 0 for a byte that starts no
// well-formed character.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t& cp) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int64_t>(s.size());
  auto at = static_cast<std::int64_t>(i);
  UChar32 c = 0;
  U8_NEXT(bytes, at, length, c);
  if (c < 0) return 0;
  cp = static_cast<char32_t>(c);
  return static_cast<std::size_t>(at) - i;
}

bool is_printable(char32_t cp) {
  if (cp == U' ') return true;
  const auto c = static_cast<UChar32>(cp);
  // A combining mark such as U+0301 would join the character before it, even the opening quote, so
  // it is escaped.
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_unicode_escape(std::string& out, char32_t cp) {
  out += "\\u{";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = hex_digits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  while (n > 0) out += digits[--n];
  out += '}';
}

}  // namespace

void append_debug_quote(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const std::size_t len = utf8_sequence(text, i, cp);
    // Only one byte is consumed here, so a well-formed character right after a bad byte is still
    // decoded.
    if (len == 0) {
      const auto b = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += hex_digits[b >> 4];
      out += hex_digits[b & 0xF];
      ++i;
      continue;
    }
    switch (cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (cp >= 0x20 && cp < 0x7F) {
          out += static_cast<char>(cp);
        } else if (is_printable(cp)) {
          out.append(text.substr(i, len));
        } else {
          append_unicode_escape(out, cp);
        }
    }
    i += len;
  }
  out += '"';
}

std::string debug_quote(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes make the string grow further.
  out.reserve(text.size() + 2);
  append_debug_quote(out, text);
  return out;
}

}  // namespace nilvo
