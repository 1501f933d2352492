#pragma once

// Matrix-shaped results built from rows: a transpose and a rectangular slice.
// Positions count from 0, ends excluded; a range whose end lies before its
// start is empty. A cell without a source value is Null. Callers resolve the
// query's positions first; the builders size themselves by their input, not
// by the range asked for.

#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <vector>

namespace nilvo {

// Output row p (start <= p < end) holds each input row's cell p, Null where a
// row is shorter.
std::vector<std::vector<Value>> transpose_columns(const std::vector<std::vector<Value>>& rows, std::size_t start,
                                                  std::size_t end);

// Rows [row_start, row_end) of the table, each cut to the cells
// [column_start, column_end), Null where a row is shorter. Row positions past
// the table end the output there.
std::vector<std::vector<Value>> slice_table_rows(const TableData& table, std::size_t row_start, std::size_t row_end,
                                                 std::size_t column_start, std::size_t column_end);

}  // namespace nilvo
