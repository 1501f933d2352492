#pragma once

// Unit and type libraries (.fulm and .sulm texts). For now the one line reader
// the lexer needs: the dimension line of a unit library ("m 201.168",
// "$ @currency", "m 1/3"), which says what the definition line after it defines.

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct DimensionLine {
  std::string unit;                      // "$" or a unit expression, as written
  std::optional<std::string> factor;     // after a unit expression
  std::optional<std::string> base_name;  // after "$", without its "@"
  friend bool operator==(const DimensionLine&, const DimensionLine&) = default;
};

// Words at blanks: "$" [@name], or a unit expression and a factor (a decimal
// number or two joined by "/"); a third word, or a factor after "$", is refused.
std::optional<DimensionLine> parse_dimension_line(std::string_view line);

// Whether a unit-library line reads as a unit definition (a dimension line).
inline bool parse_unit_definition(std::string_view line) { return parse_dimension_line(line).has_value(); }

}  // namespace nilvo
