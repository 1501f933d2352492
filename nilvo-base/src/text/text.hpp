#pragma once

// Unicode text helpers every package above shares: the one UTF-8 encoder, the character
// classes of the query language with the one conversion of query text to code points, UTF-8
// walking, the UAX #29 grapheme, word and sentence boundaries the text built-ins cut by, and
// the lowercase mapping and the canonical normal forms. ASCII is answered from tables; ICU sees only the rest and stays out
// of this header. Invariants:
// every walk over invalid UTF-8 advances and ends (a bad byte reads as U+FFFD, one byte
// long), and the encoder writes U+FFFD for anything that is no Unicode scalar value.

#include "nilvo-time/src/text/text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- UTF-8
// One UTF-8 encoder for every writer of the engine and of the libraries below it.

// What undecodable input becomes.
inline constexpr char32_t replacement_character = 0xFFFD;

// Appends the UTF-8 form of a code point; one that is no Unicode scalar value
// is written as U+FFFD.

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ---------------------------------------------------------------- character classes
// Character classes of the query language and the one conversion of query
// text to code points. ASCII is answered from a table; ICU only sees the rest.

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

// Not empty, and ASCII digits only: "007", not "", "+1" or "١٢".
inline bool is_ascii_digit_text(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// The code point at `i`, or end_of_text past the end.
inline char32_t code_point_at(std::u32string_view cs, std::size_t i) noexcept {
  return i < cs.size() ? cs[i] : end_of_text;
}

// UTF-8 to code points; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

// ---------------------------------------------------------------- segments
// UTF-8 walking and the UAX #29 boundaries the text built-ins cut by. The ICU
// break iterators behind them are costly to make, so each thread keeps one of
// each kind for its life.

// The code point at `at`, advancing past it; a byte that starts no valid
// sequence gives U+FFFD and advances by one, so every walk ends.
char32_t next_code_point(std::string_view text, std::size_t& at) noexcept;

// How many bytes the sequence at `at` spans (1 for an invalid byte); 0 at the end.
std::size_t code_point_length(std::string_view text, std::size_t at) noexcept;

std::size_t code_point_count(std::string_view text) noexcept;

// Runs of Unicode white space become one space, none at either end (also
// known as `squeeze_whitespace` and `normalize_whitespace`).
std::string normalize_text_run(std::string_view text);
// A small level or count as documents write it: one optional "+", then
// decimal digits (leading zeros allowed), at most 255; anything else none.
std::optional<std::uint8_t> parse_level_number(std::string_view text);

// The words between runs of Unicode white space, in order, as views of `text`.
std::vector<std::string_view> white_space_words(std::string_view text);

// Extended grapheme clusters.
std::size_t grapheme_count(std::string_view text);

// The text cut at its word boundaries: every byte lies in exactly one slice.
std::vector<std::string_view> word_boundary_segments(std::string_view text);

// The text cut at its sentence boundaries, the same way.
std::vector<std::string_view> sentence_boundary_segments(std::string_view text);

// ---------------------------------------------------------------- case

// The full lowercase mapping of one code point (one or more code points:
// U+0130 gives "i" and U+0307), under the root locale.
std::u32string lowercase_mapping(char32_t c);

// ---------------------------------------------------------------- normal forms
// The one normaliser over ICU (UAX #15). ASCII text is returned as it is; text ICU
// cannot take (over 2^31 bytes) comes back unchanged.

// Canonical decomposition followed by canonical composition.
std::string nfc_normalize(std::string_view text);
// Canonical decomposition.
std::string nfd_normalize(std::string_view text);

}  // namespace nilvo
