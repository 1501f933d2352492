#include "nilvo-engine/src/exec/tabula/table_rows.hpp"

#include <algorithm>

namespace nilvo {

std::vector<std::vector<Value>> transpose_columns(const std::vector<std::vector<Value>>& rows, std::size_t start,
                                                  std::size_t end) {
  std::vector<std::vector<Value>> out;
  if (end <= start) return out;
  std::size_t widest = 0;
  for (const std::vector<Value>& row : rows) widest = std::max(widest, row.size());
  // Past the widest row every output row is all Null; reserve no further.
  out.reserve(std::min(end - start, widest));
  for (std::size_t p = start; p < end; ++p) {
    std::vector<Value> column;
    column.reserve(rows.size());
    for (const std::vector<Value>& row : rows) column.push_back(p < row.size() ? row[p] : Value());
    out.push_back(std::move(column));
  }
  return out;
}

std::vector<std::vector<Value>> slice_table_rows(const TableData& table, std::size_t row_start, std::size_t row_end,
                                                 std::size_t column_start, std::size_t column_end) {
  std::vector<std::vector<Value>> out;
  // A row range past the table would read outside it: it stops at the last row.
  row_end = std::min(row_end, table.rows.size());
  if (row_end <= row_start) return out;
  out.reserve(row_end - row_start);
  for (std::size_t r = row_start; r < row_end; ++r) {
    const std::vector<Value>& row = table.rows[r];
    std::vector<Value> cells;
    if (column_end > column_start) {
      cells.reserve(std::min(column_end - column_start, row.size()));
      for (std::size_t c = column_start; c < column_end; ++c) cells.push_back(c < row.size() ? row[c] : Value());
    }
    out.push_back(std::move(cells));
  }
  return out;
}

}  // namespace nilvo
