#pragma once

// Unicode White_Space, the one trimming rule of every text reader
// (numbers, instants, durations, encoding labels).

#include <string_view>

namespace nilvo {

bool is_white_space(char32_t c) noexcept;
// The text without leading and trailing White_Space characters (UTF-8).
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace nilvo
