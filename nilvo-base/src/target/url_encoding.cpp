/*
 * Byte-level helpers for URL text: percent-encoding by set, percent-decoding and a UTF-8 check.
 * Both `append_percent_encoded` overloads leave the choice of bytes to `in_encode_set`. No set
 * contains "%", so escapes already in the input pass through and are not encoded twice.
 */
#include "nilvo-base/src/target/url_encoding.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <cstddef>

namespace nilvo {

bool in_encode_set(unsigned char b, UrlEncodeSet set) noexcept {
  // Each set contains the one before it, except that SpecialQuery and Path both
  // extend Query.
  if (b < 0x20 || b > 0x7E) return true;
  if (set == UrlEncodeSet::C0Control) return false;
  // Fragment must leave before the shared test below, which would also encode "#".
  if (set == UrlEncodeSet::Fragment) return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
  if (b == ' ' || b == '"' || b == '#' || b == '<' || b == '>') return true;
  switch (set) {
    case UrlEncodeSet::Query:
      return false;
    case UrlEncodeSet::SpecialQuery:
      return b == '\'';
    case UrlEncodeSet::Path:
      return b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
    case UrlEncodeSet::Userinfo:
      return b == '?' || b == '`' || b == '{' || b == '}' || b == '/' || b == ':' || b == ';' || b == '=' ||
             b == '@' || (b >= '[' && b <= '^') || b == '|';
    default:
      return false;
  }
}

// The high four bits pick the first digit and the low four the second, so a space (0x20) becomes
// "%20".
void append_percent_encoded(std::string& out, unsigned char b, UrlEncodeSet set) {
  if (!in_encode_set(b, set)) {
    out.push_back(static_cast<char>(b));
    return;
  }
  static constexpr char digits[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(digits[b >> 4]);
  out.push_back(digits[b & 0x0F]);
}

void append_percent_encoded(std::string& out, std::string_view bytes, UrlEncodeSet set) {
  for (char c : bytes) append_percent_encoded(out, static_cast<unsigned char>(c), set);
}

// One pass, so decoded bytes are not read again: "%2541" becomes "%41", not "A". A "%" without two
// hexadecimal digits after it is kept as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex_value(text[i + 1]) >= 0 && ascii_hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(ascii_hex_value(text[i + 1]) * 16 + ascii_hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The lead byte gives the length and the top bits of `cp`, and each following byte adds six more:
// E2 82 AC yields 0x20AC. Leads C0 and C1 could only start overlong forms and are refused by the
// ranges, so two-byte sequences need no minimum check later.
bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; testing this first keeps the loop
    // below inside the text.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace nilvo
