#include "nilvo-base/src/quantity/duration_units.hpp"

#include <utility>

namespace nilvo {

UnitConverter duration_unit_reader(const UnitResolver& unit_reader) {
  // One reference captured: small enough for std::function to hold without allocating.
  return [&unit_reader](std::string_view unit) -> std::optional<UnitConversion> {
    std::optional<UnitResolution> resolution = unit_reader.resolve(unit);
    if (!resolution) resolution = parse_unit_expansion(unit);
    if (!resolution) return std::nullopt;
    return UnitConversion{resolution->factor, std::move(resolution->unit)};
  };
}

}  // namespace nilvo
