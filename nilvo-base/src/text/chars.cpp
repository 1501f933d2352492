/*
 * Sorts code points into letters, digits and white space, and converts text between UTF-8 and
 * UTF-32. The class tests share one table built at compile time for code points below 0x80; above
 * that they ask ICU, or is_white_space for spaces. Nothing is kept between calls, so they can come
 * in any order.
 */
#include "nilvo-base/src/text/chars.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace nilvo {

namespace {

enum : std::uint8_t { letter = 1, digit = 2, space = 4 };

constexpr std::array<std::uint8_t, 128> ascii_classes = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = letter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = letter;
  for (int c = '0'; c <= '9'; ++c) t[c] = digit;
  for (int c : {'\t', '\n', '\v', '\f', '\r', ' '}) t[c] = space;
  return t;
}();

bool icu_numeric(char32_t c) noexcept {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_query_letter(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & letter) != 0;
  // end_of_text, which code_point_at gives past the end, stops here and never reaches ICU.
  if (c >= end_of_text) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_query_digit(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & digit) != 0;
  if (c >= end_of_text) return false;
  return icu_numeric(c);
}

// The classes overlap outside ASCII: a letter number such as U+2167 is both alphabetic and
// numeric, so true does not tell which one matched.
bool is_query_alnum(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & (letter | digit)) != 0;
  if (c >= end_of_text) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || icu_numeric(c);
}

bool is_query_space(char32_t c) noexcept {
  if (c < 0x80) return (ascii_classes[c] & space) != 0;
  return is_white_space(c);
}

std::u32string to_code_points(std::string_view s) {
  std::u32string out;
  // A byte gives at most one code point, so this room suffices: "é" takes two bytes and yields
  // one.
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int64_t>(s.size());
  std::int64_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // An ill-formed sequence becomes one U+FFFD per maximal subpart.
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace nilvo
