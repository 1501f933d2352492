#pragma once

// Unit and type libraries (.fulm and .sulm texts) read into name-ordered
// tables. A type library is blocks of constraint lines, each closed by a
// definition line "&name=" that names the type; a unit library is dimension
// lines ("m 201.168", "$ @currency", "m 1/3"), each closed by the definition
// line "&name=" it defines, and aliases "&metre=m" of units defined above.
// Both loaders lex the whole text first, walk its lines once and stop at the
// first fault with a TulmError; no partial library comes back. Library texts
// are data: their size and their count of definitions are bounded.

#include "tulm/src/anno/anno.hpp"
#include "tulm/src/error/error.hpp"
#include "tulm/src/unit/unit.hpp"

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct DimensionLine {
  std::string unit;                      // "$" or a unit expression, as written
  std::optional<std::string> factor;     // after a unit expression
  std::optional<std::string> base_name;  // after "$", without its "@"
  friend bool operator==(const DimensionLine&, const DimensionLine&) = default;
};

struct TypeDefinition {
  std::vector<ConstraintItem> constraints;  // of every constraint line of the block, in order
  std::string value;                        // after the "=" of the definition line
  friend bool operator==(const TypeDefinition&, const TypeDefinition&) = default;
};

struct TypeLibrary {
  std::string name;
  std::map<std::string, TypeDefinition, std::less<>> definitions;
};

struct UnitLibrary {
  std::string name;
  UnitTable units;
};

// Beyond these a library text is refused before any table is built.
inline constexpr std::size_t max_library_bytes = std::size_t{16} << 20;
inline constexpr std::size_t max_library_definitions = 100'000;

// Words at blanks: "$" [@name], or a unit expression and a factor (a decimal
// number or two joined by "/", whose value must be a finite positive double);
// a third word, or a factor after "$", is refused.
std::optional<DimensionLine> parse_dimension_line(std::string_view line);

// Whether a unit-library line reads as a unit definition (a dimension line).
inline bool parse_unit_definition(std::string_view line) { return parse_dimension_line(line).has_value(); }

// ".!sulm [version] name", then blocks of constraint lines and "&name=value".
std::expected<TypeLibrary, TulmError> load_type_library(std::string_view text);

// ".!fulm [version] name", then dimension lines each with its "&name=", and
// aliases "&name=target" of units defined above them.
std::expected<UnitLibrary, TulmError> load_unit_library(std::string_view text);

// One of the six standard type libraries by name ("std/core", ...), loaded
// once per process; none for any other name (src/stdlib keeps them).
const TypeLibrary* find_std_type_library(std::string_view name);

}  // namespace nilvo
