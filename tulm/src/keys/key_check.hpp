#pragma once

// Which keys and paths of the notation are well formed, so that writers emit
// only lines the reader accepts.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nilvo {

enum class LexProfile : std::uint8_t { Data = 0, TypeLibrary = 1, UnitLibrary = 2 };

enum class LexError : std::uint8_t { InvalidKey = 0 };

// Nothing when the key is valid in the profile.
std::optional<LexError> check_key(std::string_view key, LexProfile profile);

// The pieces between the "/" that stand outside double quotes; at least one.
std::vector<std::string_view> split_path(std::string_view text);

// One step of a path: "@" and "." prefixes, then an identifier, a number
// without a leading zero, or a quoted name.
bool is_valid_segment(std::string_view segment);

}  // namespace nilvo
