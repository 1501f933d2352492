/*
 * Decodes UTF-8 one character at a time and trims white space from either end with that decoder.
 * Trimming only moves the bounds of the view, so results point into the caller's text.
 */
#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

char32_t decode_utf8_at(std::string_view s, std::size_t i, std::size_t& length) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Every malformed return leaves the length at 1, so a caller that steps by it always moves
  // forward.
  length = 1;
  if (b0 < 0x80) return b0;
  const std::size_t n = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return malformed_utf8;
  // Keeps the lead byte's payload bits: E3 80 80 starts with 3 and ends as U+3000.
  char32_t c = b0 & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return malformed_utf8;
    c = (c << 6) | (b & 0x3F);
  }
  constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms: C0 A0 would decode to a space, but 0x20 is below the two-byte minimum
  // 0x80.
  if (c < shortest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return malformed_utf8;
  length = n;
  return c;
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space_start(std::string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len = 1;
    if (!is_white_space(decode_utf8_at(text, start, len))) break;
    start += len;
  }
  return text.substr(start);
}

std::string_view trim_white_space_end(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the first byte of the last character.
    std::size_t begin = end - 1;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 && end - begin < 3) --begin;
    std::size_t len = 1;
    char32_t c = decode_utf8_at(text, begin, len);
    // The decoded character must reach exactly to the end. After a space, a stray 80 byte steps
    // back to the space, whose length 1 falls short, so trimming stops and both bytes stay.
    if (begin + len != end || !is_white_space(c)) break;
    end = begin;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) noexcept {
  return trim_white_space_end(trim_white_space_start(text));
}

}  // namespace nilvo
