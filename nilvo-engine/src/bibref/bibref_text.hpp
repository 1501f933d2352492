#pragma once

// Small text helpers the reference readers share (UTF-8 throughout): the
// character classes of reference text, trimming, and word cutting.

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace nilvo::bibref_detail {

// An ASCII letter, or from U+00AA on a Unicode Alphabetic character.
bool is_ref_letter(char32_t c) noexcept;
// ASCII A to Z, or from U+00C0 on a Unicode Uppercase character.
bool is_ref_capital(char32_t c) noexcept;
inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view text) noexcept;
// Without every trailing character of `chars`.
std::string_view strip_end(std::string_view text, std::string_view chars) noexcept;
std::string_view strip_start(std::string_view text, std::string_view chars) noexcept;
// Trimmed, without trailing dots, trimmed again.
std::string_view trim_dots(std::string_view text) noexcept;

char32_t first_char(std::string_view text) noexcept;
bool begins_with_capital(std::string_view text) noexcept;
bool begins_with_letter(std::string_view text) noexcept;
std::size_t letter_count(std::string_view text) noexcept;
bool all_digits(std::string_view text) noexcept;  // not empty, ASCII digits only

// The words between white space, in order.
std::string_view first_word(std::string_view text);
std::string_view last_word(std::string_view text);

inline bool contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

// The text before and after the first `sep`; false without one.
bool split_at(std::string_view text, std::string_view sep, std::string_view& before, std::string_view& after) noexcept;

std::string ascii_lower_text(std::string_view text);

// «Journal of Things 12» → «Journal of Things» and volume "12": the text after
// the last space when it is all digits; else the whole text and no volume.
std::pair<std::string_view, std::optional<std::string_view>> split_trailing_volume(std::string_view text);

}  // namespace nilvo::bibref_detail
