#pragma once

// Characters as every text reader above this package sees them: the one set of
// ASCII character classes with the digit reading and writing that go with them, and the
// one trimming rule, Unicode White_Space (numbers, instants, durations,
// encoding labels, table cells), and full Unicode lower-casing for the word
// lists of the calendar and the time-expression rules.
//
// The classes are constexpr and take char32_t, so that a char, a code point or
// an int reads the same: a negative char converts to a value past ASCII and
// belongs to no class. Trimming works on UTF-8 bytes and never fails: a
// malformed byte counts as one byte that is not white space, so the result is
// always a slice of its input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// ---- ASCII classes and digits -----------------------------------------------

constexpr bool is_ascii_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_letter(char32_t c) noexcept {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool is_ascii_alnum(char32_t c) noexcept { return is_ascii_digit(c) || is_ascii_letter(c); }
constexpr bool is_ascii_hex_digit(char32_t c) noexcept {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
// Space, tab, line feed and carriage return: the white space of markup and data formats.
constexpr bool is_ascii_blank(char32_t c) noexcept { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

// The value of a hexadecimal digit, or -1.
constexpr int ascii_hex_value(char32_t c) noexcept {
  if (is_ascii_digit(c)) return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

constexpr bool is_ascii_text(std::string_view text) noexcept {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal when only ASCII letters are folded: "Tag" and "TAG", never "rüst" and "RÜST".
constexpr bool ascii_fold_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// The last two decimal digits of `value`, zero-padded.
inline void append_two_digits(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// An optional "+", then ASCII decimal digits only, at most `limit`; none when
// empty, on any other character or above the limit.
constexpr std::optional<std::uint64_t> read_plus_decimal(std::string_view digits, std::uint64_t limit) noexcept {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// ---- UTF-8 ------------------------------------------------------------------

inline constexpr char32_t malformed_utf8 = 0xFFFFFFFF;

// The character that starts at byte `i` (< s.size()) and its length in bytes.
// A malformed, overlong or surrogate sequence gives `malformed_utf8` and length
// 1: each of its bytes counts as a character of its own.
char32_t decode_utf8_at(std::string_view s, std::size_t i, std::size_t& length) noexcept;

// ---- Unicode White_Space ----------------------------------------------------

bool is_white_space(char32_t c) noexcept;
// The text without leading and trailing White_Space characters (UTF-8).
std::string_view trim_white_space(std::string_view text) noexcept;
// The same at the start only, or at the end only.
std::string_view trim_white_space_start(std::string_view text) noexcept;
std::string_view trim_white_space_end(std::string_view text) noexcept;

// ---- Lower case --------------------------------------------------------------

// Full Unicode lower-casing under the root locale (one character may become
// several); malformed bytes become U+FFFD.
std::string lowercase_text(std::string_view text);

// Whether lower-casing changes the character (Changes_When_Lowercased); the
// caseless kana, ideographs and Hangul syllables answer without a lookup.
bool changes_when_lowercased(char32_t c) noexcept;

}  // namespace nilvo
