/*
 * Splits a text such as "5 km/h" into a number and a unit, scales the number to base units, and
 * builds or compares the resulting quantities. The unit text must look like a single word before a
 * resolver is asked, and the resolver's factor turns the written number into the magnitude. The
 * last two functions wrap a resolver as a converter for the time readers; they hold it by
 * reference, so it has to outlive them.
 */
#include "nilvo-base/src/quantity/quantity.hpp"

#include "nilvo-base/src/number/number.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace nilvo {

// ---------------------------------------------------------------- quantities

bool quantities_equal(const Quantity& a, const Quantity& b) {
  // IEEE comparison: a NaN magnitude makes a quantity unequal even to itself, while 0.0 and -0.0
  // match.
  if (!(a.magnitude == b.magnitude) || a.unit != b.unit) return false;
  // 1 km and 1000 m share magnitude and unit, yet differ here by their written form.
  if (a.written.has_value() != b.written.has_value()) return false;
  if (!a.written) return true;
  return a.written->number == b.written->number && a.written->unit == b.written->unit;
}

Quantity quantity_from_parts(QuantityParts parts) {
  Quantity q;
  q.magnitude = parts.magnitude;
  q.unit = std::move(parts.unit);
  q.written = WrittenForm{parts.written_number, std::move(parts.written_unit)};
  return q;
}

// ---------------------------------------------------------------- quantity texts

namespace {

bool is_letter(UChar32 c) { return u_isUAlphabetic(c); }

// Covers the three Unicode number categories, so a superscript two passes here and the resolver
// decides whether it means anything.
bool is_numeric(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// A unit word: a letter first, then letters, digits and "*", "/", "^" only.
// Malformed UTF-8 is no unit word.
bool is_unit_word(std::string_view text) {
  // U8_NEXT works on 32-bit signed offsets, so a longer text is refused before its length is
  // narrowed.
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  bool first = true;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    // A sign is not in the set, so "m^-1" is refused here although parse_unit_expansion can read
    // it.
    const bool ok = first ? is_letter(c) : (is_letter(c) || is_numeric(c) || c == '*' || c == '/' || c == '^');
    if (!ok) return false;
    first = false;
  }
  return true;
}

// Leading white space removed, by the same rule as trimming.
std::string_view drop_leading_white_space(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  return text.substr(trimmed.data() - text.data());
}

}  // namespace

std::optional<QuantityParts> split_quantity_text(std::string_view text, const UnitResolver& resolver) {
  const std::string_view t = trim_white_space(text);

  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t run = i;
  while (i < t.size() && (is_ascii_digit(t[i]) || t[i] == '.')) ++i;
  if (i == run) return std::nullopt;
  // Only digits and points are in the run, so no exponent can be read.
  const std::optional<double> number = read_decimal_float(t.substr(0, i));
  if (!number) return std::nullopt;

  const std::string_view unit_text = drop_leading_white_space(t.substr(i));
  if (!is_unit_word(unit_text)) return std::nullopt;

  std::optional<UnitResolution> unit = resolver.resolve(unit_text);
  if (!unit) return std::nullopt;
  // Time spans and plain ratios are not quantities, whichever resolver answers.
  if (unit->unit == "s" || unit->unit == "1") return std::nullopt;

  // For "5 km/h" the factor is 1000/3600, giving about 1.389 with unit "m/s"; the product can
  // overflow even when both operands are finite.
  const double magnitude = *number * unit->factor;
  if (!std::isfinite(magnitude)) return std::nullopt;
  return QuantityParts{std::move(unit->unit), magnitude, *number, std::string(unit_text)};
}

// ---------------------------------------------------------------- unit converters

UnitConverter unit_converter_from(const UnitResolver& resolver) {
  return [&resolver](std::string_view unit) -> std::optional<UnitConversion> {
    if (auto resolution = resolver.resolve(unit)) return UnitConversion{resolution->factor, std::move(resolution->unit)};
    return std::nullopt;
  };
}

// ---------------------------------------------------------------- duration units

UnitConverter duration_unit_reader(const UnitResolver& unit_reader) {
  // One reference captured: small enough for std::function to hold without allocating.
  return [&unit_reader](std::string_view unit) -> std::optional<UnitConversion> {
    std::optional<UnitResolution> resolution = unit_reader.resolve(unit);
    // The standard resolver refuses "min" as a time span; this fallback then answers (60, "s").
    if (!resolution) resolution = parse_unit_expansion(unit);
    if (!resolution) return std::nullopt;
    return UnitConversion{resolution->factor, std::move(resolution->unit)};
  };
}

}  // namespace nilvo
