#pragma once

// A value as one line of text handed to another program: lists and records as
// JSON, so their inner texts cannot break the line; the rest as displayed.

#include "nilvo-base/src/value/value.hpp"

#include <string>

namespace nilvo {

// Appends to `out`. Null is the empty text; a Text is written unchanged, line
// feeds included.
void append_value_line_text(const Value& v, std::string& out);
std::string value_line_text(const Value& v);

}  // namespace nilvo
