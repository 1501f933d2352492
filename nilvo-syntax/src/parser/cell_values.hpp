#pragma once

// The typed value of a table cell's text, for the table readers.

#include "nilvo-base/src/value/value.hpp"

#include <string_view>

namespace nilvo {

// Trimmed of White_Space: Null when nothing is left, an Integer or Float when
// the rest reads as a number ("inf", "-inf" and "nan" too), else the trimmed Text.
Value read_cell_value(std::string_view text);

}  // namespace nilvo
