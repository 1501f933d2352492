#pragma once

// The row reading of a value ("@", "rows"): a record of equal-length lists
// becomes a list of records, a table its rows, a library value what it exports.

#include "nilvo-base/src/value/value.hpp"

#include <expected>
#include <string>

namespace nilvo {

// A reading's value, or the message the dispatcher records after "{name}: ".
using ReadingResult = std::expected<Value, std::string>;

ReadingResult read_rows(const Value& value);

// The rows a library value exports; "{kind} exports no rows" when it has none.
ReadingResult export_library_rows(const Value& library);

}  // namespace nilvo
