#pragma once

// UTF-8 walking and the UAX #29 boundaries the text built-ins cut by. The ICU
// break iterators behind them are costly to make, so each thread keeps one of
// each kind for its life.

#include <cstddef>
#include <string_view>
#include <vector>

namespace nilvo {

// The code point at `at`, advancing past it; a byte that starts no valid
// sequence gives U+FFFD and advances by one, so every walk ends.
char32_t next_code_point(std::string_view text, std::size_t& at) noexcept;

// How many bytes the sequence at `at` spans (1 for an invalid byte); 0 at the end.
std::size_t code_point_length(std::string_view text, std::size_t at) noexcept;

std::size_t code_point_count(std::string_view text) noexcept;

// Extended grapheme clusters.
std::size_t grapheme_count(std::string_view text);

// The text cut at its word boundaries: every byte lies in exactly one slice.
std::vector<std::string_view> word_boundary_segments(std::string_view text);

}  // namespace nilvo
