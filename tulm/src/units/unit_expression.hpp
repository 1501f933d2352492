#pragma once

// Unit expressions such as km/h or kg*m^2/s^3: reading them and writing them
// back in one canonical form. Answers are values or none; callers word faults.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// Unit name to exponent, in the byte order of the names.
using UnitTerms = std::map<std::string, std::int64_t, std::less<>>;

// "kbps" and its kin stand for bit rates; other texts come back unchanged.
std::string_view expand_rate_alias(std::string_view text);

std::optional<UnitTerms> parse_unit_expression(std::string_view text);

// Positive terms joined by "*" ("1" when none), then "/" before each negative one.
std::string format_unit_terms(const UnitTerms& terms);

// expand_rate_alias, parse, format.
std::optional<std::string> normalize_unit_expression(std::string_view text);

}  // namespace nilvo
