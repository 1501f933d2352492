/*
 * Wraps a unit resolver as a converter that holds it by reference and passes on its factor and
 * unit.
 */
#include "nilvo-base/src/quantity/unit_converter.hpp"

namespace nilvo {

UnitConverter unit_converter_from(const UnitResolver& resolver) {
  return [&resolver](std::string_view unit) -> std::optional<UnitConversion> {
    if (auto resolution = resolver.resolve(unit)) return UnitConversion{resolution->factor, std::move(resolution->unit)};
    return std::nullopt;
  };
}

}  // namespace nilvo
