#pragma once

// A named member taken out of a value: a record's field, a table's column, the
// members of a list's elements.

#include "nilvo-base/src/value/value.hpp"

#include <string_view>

namespace nilvo {

// A Record: its first field of that name, else Null. A Table: its column of
// that name (by header, or by 1-based number when it has none), else Null. A
// List: a new List of each element's member, nested lists giving nested lists.
// Anything else: Null. The value is consumed, so unshared parts are moved.
Value member_of_value(Value value, std::string_view name);

}  // namespace nilvo
