#pragma once

// Quantities with SI units. A quantity keeps its magnitude in the canonical base-unit
// expansion ("km/h" becomes m/s with its factor) and the number and unit as the source wrote
// them, for display. Unit texts are resolved through a `UnitResolver`: the standard one
// reads unit expressions ("kg*m^2/s^3") over the unit table in units.cpp; a source may
// supply its own. The quantity reader refuses a plain time span ("5 s") so that durations
// stay durations; the duration readers use the unit expansion without that refusal.
// Invariant: quantities are equal, and compare, only with byte-equal canonical units.

#include "nilvo-time/src/temporal/temporal.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct WrittenForm {
  double number = 0;  // the number as read, before scaling
  std::string unit;   // the unit text as read ("km")
};

struct Quantity {
  double magnitude = 0;  // in base units
  std::string unit;      // canonical expansion: "m", "m/s", "kg*m^2/s^3", "B", "1"
  std::optional<WrittenForm> written;
};

// Equal magnitudes (IEEE), byte-equal units, and equal written forms or none on both.
bool quantities_equal(const Quantity& a, const Quantity& b);

// A unit text resolved: multiply a number in the unit by `factor` to get base units.
struct UnitResolution {
  double factor = 1;
  std::string unit;  // canonical text
};

// Turns a unit text into its factor and canonical text. The standard one is
// `parse_quantity`; a source may supply its own.
class UnitResolver {
 public:
  virtual ~UnitResolver() = default;
  virtual std::optional<UnitResolution> resolve(std::string_view unit_text) const = 0;
};

// The standard resolver, answering through `parse_quantity`.
const UnitResolver& standard_unit_resolver();

std::optional<UnitResolution> parse_quantity(std::string_view unit_text);
std::optional<UnitResolution> resolve_unit_symbol(std::string_view symbol);
std::optional<UnitResolution> lookup_unit(std::string_view symbol);

// A whole text such as "5 km/h", read with `resolver`.
struct QuantityParts {
  std::string unit;  // canonical
  double magnitude = 0;
  double written_number = 0;
  std::string written_unit;
};
std::optional<QuantityParts> split_quantity_text(std::string_view text, const UnitResolver& resolver);

// The Quantity made from read parts, with its written form.
Quantity quantity_from_parts(QuantityParts parts);

// ---------------------------------------------------------------- unit converters
// The engine's unit resolvers in the form the time readers take.

// Answers exactly as `resolver` does; `resolver` must outlive the converter.
UnitConverter unit_converter_from(const UnitResolver& resolver);

// ---------------------------------------------------------------- duration units
// Unit words for durations. The quantity reader refuses every unit that is a
// plain time span, so the duration readings need a reader that keeps them.

// `parse_quantity` without its refusal of a plain "s": "min" -> (60, "s").
std::optional<UnitResolution> parse_unit_expansion(std::string_view unit_text);

// The converter for `duration_from_quantity_text`: `unit_reader`'s answer when it
// gives one, else `parse_unit_expansion`'s. `unit_reader` must outlive it.
UnitConverter duration_unit_reader(const UnitResolver& unit_reader);

}  // namespace nilvo
