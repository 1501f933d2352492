#pragma once

// `+| %(…)`: a written item list appended to a topic, as one row of a table or
// as one record of named fields.

#include "nilvo-engine/src/stdlib/append_rules.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct AppendItem {
  std::optional<std::string> name;  // absent for a positional item
  Value value;
};

// A table takes the items as one new row: positional items fill the columns
// in order, named ones a frame's column of that name (a new name adds a column
// at the end). Any other left side takes only named items, as one record, by
// `append_shape_rules`. The left side is taken by value: a table held once is
// rebuilt in its own storage, a shared one is copied first; a refusal
// discards the whole append.
AppendResult table_append(Value left, std::vector<AppendItem> items, bool overwrite);

}  // namespace nilvo
