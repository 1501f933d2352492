#pragma once

// The HTML grid of table rows, byte for byte what the module's stylesheet
// dresses: class "num", "bool", "null", "nested" and "time" cells.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The rows under the columns that `grid_columns` decides for them.
std::string render_table_html(const std::vector<Value>& rows, const std::vector<std::string>& named);

// A Text as it is, anything else in its text form.
std::string grid_cell_text(const Value& value);

// Quotes, ampersands, apostrophes ("&#39;") and angle brackets as entities.
std::string escape_grid_html(std::string_view text);

}  // namespace nilvo
