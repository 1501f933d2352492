/*
 * Indexes the header by column name, then moves each named cell's value into its column, so a row
 * comes out as long as the header however many cells it had.
 */
#include "nilvo-engine/src/exec/tabula/align_cells.hpp"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace nilvo {

std::vector<std::vector<Value>> align_cells_to_header(std::vector<std::vector<NamedCell>> rows,
                                                      const std::vector<std::string>& header) {
  // The first column of each name, so a wide header is not scanned per cell.
  std::unordered_map<std::string_view, std::size_t> first_column;
  first_column.reserve(header.size());
  // try_emplace keeps the earlier index: under a header of a, b, a the name a leads to column 0,
  // and column 2 keeps its default Value.
  for (std::size_t i = 0; i < header.size(); ++i) first_column.try_emplace(header[i], i);

  std::vector<std::vector<Value>> aligned;
  aligned.reserve(rows.size());
  for (std::vector<NamedCell>& row : rows) {
    std::vector<Value> values(header.size());
    for (NamedCell& cell : row) {
      if (!cell.name) continue;
      auto column = first_column.find(*cell.name);
      if (column != first_column.end()) values[column->second] = std::move(cell.value);
    }
    aligned.push_back(std::move(values));
  }
  return aligned;
}

}  // namespace nilvo
