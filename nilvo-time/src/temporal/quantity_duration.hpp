#pragma once

// Durations written as a number and a unit word ("1.5h", "90 min"). Which words
// are units is the caller's business, answered through a converter.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nilvo-time/src/temporal/instant.hpp"

namespace nilvo {

// One of `unit` is `factor` of `base_unit` ("h" -> 3600, "s").
struct UnitConversion {
  double factor = 1;
  std::string base_unit;
};

using UnitConverter = std::function<std::optional<UnitConversion>(std::string_view unit)>;

// A number (1 when left out) and a unit that converts to exactly "s"; the span
// must be finite, not negative and at most 2^63 seconds.
std::optional<Duration> duration_from_quantity_text(std::string_view text, const UnitConverter& converter);

}  // namespace nilvo
