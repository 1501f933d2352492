#pragma once

// Character classes of the query language and the one conversion of query
// text to code points. ASCII is answered from a table; ICU only sees the rest.

#include "nilvo-base/src/text/utf8_append.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <string>
#include <string_view>

namespace nilvo {

// Past the last code point: no class below contains it.
inline constexpr char32_t end_of_text = 0x110000;

// Unicode Alphabetic (ASCII letters included).
bool is_query_letter(char32_t c) noexcept;
// Unicode Numeric: general categories Nd, Nl and No (ASCII digits included).
bool is_query_digit(char32_t c) noexcept;
// A letter or digit in the Unicode sense.
bool is_query_alnum(char32_t c) noexcept;
// Unicode White_Space.
bool is_query_space(char32_t c) noexcept;

// The code point at `i`, or end_of_text past the end.
inline char32_t code_point_at(std::u32string_view cs, std::size_t i) noexcept {
  return i < cs.size() ? cs[i] : end_of_text;
}


// UTF-8 to code points; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

}  // namespace nilvo
