#pragma once

// Whether a text reads as a number, and which.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

enum class DecimalConvention : std::uint8_t {
  Point = 0,    // "1,234.5"
  Comma = 1,    // "1.234,5"
  Unknown = 2,  // only as an answer of the convention readers
};

// An Integer or Float value, or nothing.
std::optional<Value> read_number(std::string_view text, DecimalConvention convention = DecimalConvention::Point);

// The number in plain form (sign, ASCII digits, "." decimal mark, "e" exponent).
std::optional<std::string> normalize_number_text(std::string_view text, DecimalConvention convention);

}  // namespace nilvo
