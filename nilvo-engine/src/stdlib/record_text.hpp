#pragma once

// The one writer of record sequences as text: the aligned grid of `pretty`
// and `table`, or delimited text with RFC 4180-style quoting for `csv`.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <vector>

namespace nilvo {

using CellText = std::string (*)(const Value&);

// Null is empty, a Text is itself, anything else its value_to_text.
std::string record_cell_text(const Value& value);

// Empty `columns` means none were named: the columns come from the values.
// Never fails; no final line feed.
std::string write_records(const std::vector<Value>& values, const std::vector<std::string>& columns, bool delimited,
                          unsigned char delimiter, CellText cell_text = record_cell_text);

}  // namespace nilvo
