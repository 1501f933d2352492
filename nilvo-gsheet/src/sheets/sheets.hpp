#pragma once

// The replies of the Sheets API turned into the model's tables: the titles of
// the metadata reply, and one values reply as a table whose first row names
// the columns and whose later rows are keyed by their sheet row (2, 3, …).
// Invariants: every row has exactly one cell per column; a sheet wider than
// the model's columns or past `gsheet_max_cells` is refused whole.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-relational/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

// The header and the rows of one sheet together, as the workbook bounds them.
inline constexpr std::uint64_t gsheet_max_cells = std::uint64_t{1} << 26;

// The string at "/properties/title" of each element of "/sheets", in order;
// an element without one is skipped.
std::vector<std::string> gsheet_sheet_titles(const Document& reply);

// One JSON cell: empty strings Null, unsigned numbers past the signed range
// the nearest Float, arrays and objects their compact JSON text.
Value gsheet_cell_value(const Document& cell);

// The cells of one row array, one per element.
std::vector<Value> gsheet_row_values(const Document& row);

// The column name candidate of one header cell: none for null, a string
// trimmed, anything else its compact JSON text without surrounding quotes.
std::optional<std::string> gsheet_header_candidate(const Document& cell);

// The sheet's table from its values reply ("/values"; none: no columns, no
// rows). Fails with the model's wording when it is too large to mount.
std::expected<LoadedTable, std::string> gsheet_table(std::string title, const Document& reply);

}  // namespace nilvo
