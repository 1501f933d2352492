#pragma once

// Plain decimal text ("-12.5", ".5", "5.", "1e-3") to a 64-bit float.

#include <optional>
#include <string_view>

namespace nilvo {

// The whole text must be an optional sign, digits with an optional "." and
// an optional "e" exponent. A value too large for a double gives nothing; a
// value too small rounds to a signed zero, as IEEE reading does.
std::optional<double> read_decimal_float(std::string_view text);

}  // namespace nilvo
