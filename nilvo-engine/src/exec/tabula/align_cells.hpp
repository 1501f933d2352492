#pragma once

// Rows of named cells lined up under a header of column names.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace nilvo {

struct NamedCell {
  std::optional<std::string> name;  // an unnamed cell has no column
  Value value;
};

// One row of values per cell row, as long as the header: each named cell goes
// to the first column of its name, a later cell of that name replacing an
// earlier one; other cells are dropped. The cell rows are consumed.
std::vector<std::vector<Value>> align_cells_to_header(std::vector<std::vector<NamedCell>> rows,
                                                      const std::vector<std::string>& header);

}  // namespace nilvo
