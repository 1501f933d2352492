#pragma once

// Name patterns: literal pieces and "*" wildcards matched against a whole text.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// A piece is a literal text, or a wildcard when absent (as the syntax tree
// holds a pattern). No pieces match only the empty text; a wildcard matches
// any run of characters, and every occurrence of the literal after it is
// tried, overlapping ones included. Two wildcards in a row match nothing.
// Time is bounded by the product of the text and pattern lengths.
bool match_wildcard_pattern(std::span<const std::optional<std::string>> pieces, std::string_view text);

// Null never matches; any other value matches by its display text.
bool display_matches_text(std::span<const std::optional<std::string>> pieces, const Value& value);

}  // namespace nilvo
