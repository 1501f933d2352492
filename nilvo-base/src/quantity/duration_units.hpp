#pragma once

// Unit words for durations. The quantity reader refuses every unit that is a
// plain time span, so the duration readings need a reader that keeps them.

#include <optional>
#include <string_view>

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

namespace nilvo {

// `parse_quantity` without its refusal of a plain "s": "min" -> (60, "s").
std::optional<UnitResolution> parse_unit_expansion(std::string_view unit_text);

// The converter for `duration_from_quantity_text`: `unit_reader`'s answer when it
// gives one, else `parse_unit_expansion`'s. `unit_reader` must outlive it.
UnitConverter duration_unit_reader(const UnitResolver& unit_reader);

}  // namespace nilvo
