#pragma once

// The words with which messages name the shape of a value.

#include "nilvo-base/src/value/value.hpp"

#include <string>

namespace nilvo {

// "null", "a boolean", "a number", "text", "a list", "a record", "an instant",
// "a duration", "a period", "a quantity"; a table as "a frame" (it has a
// header) or "an array", a blank and rows "×" columns; a library value by its
// own kind word. Used inside messages as it is.
std::string describe_value_shape(const Value& value);

}  // namespace nilvo
