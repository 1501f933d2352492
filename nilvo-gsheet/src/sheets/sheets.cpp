/*
 * Converts the two kinds of reply into titles and tables. The first row of a sheet fixes the
 * column names and the width, and every later row is cut or padded to that width, so all rows of a
 * table have equal length. Missing or oddly shaped parts mostly give empty results; the one error
 * raised here is for a sheet with too many cells.
 */
#include "nilvo-gsheet/src/sheets/sheets.hpp"

#include "nilvo-relational/src/header/header.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <span>
#include <utility>

namespace nilvo {

namespace {

// A row's first `width` cells, padded with Null.
std::vector<Value> row_cells(const Document& row, std::size_t width) {
  std::vector<Value> cells;
  cells.reserve(width);
  if (row.is(DocumentKind::Array)) {
    for (const Document& cell : row.as_array()) {
      // Cells to the right of the last header cell have no column and are dropped.
      if (cells.size() == width) break;
      cells.push_back(gsheet_cell_value(cell));
    }
  }
  // The service leaves out trailing empty cells, so rows are often shorter than the header: with
  // width 3, a row of one cell gains two Nulls.
  cells.resize(width);
  return cells;
}

}  // namespace

std::vector<std::string> gsheet_sheet_titles(const Document& reply) {
  std::vector<std::string> titles;
  const Document* sheets = document_at_pointer(reply, "/sheets");
  if (sheets == nullptr || !sheets->is(DocumentKind::Array)) return titles;
  for (const Document& sheet : sheets->as_array()) {
    const Document* title = document_at_pointer(sheet, "/properties/title");
    if (title != nullptr && title->is(DocumentKind::String)) titles.emplace_back(title->as_string());
  }
  return titles;
}

// An empty string becomes Null, so a blank cell inside a row reads the same as one padded at its
// end. Nested arrays and objects are kept as their compact JSON text, and the other kinds go
// through the general conversion.
Value gsheet_cell_value(const Document& cell) {
  switch (cell.kind()) {
    case DocumentKind::String:
      if (cell.as_string().empty()) return Value::null();
      break;
    case DocumentKind::Array:
    case DocumentKind::Object: return Value::text(document_compact_json(cell));
    default: break;
  }
  return document_to_value(cell, false);
}

std::vector<Value> gsheet_row_values(const Document& row) {
  std::vector<Value> cells;
  if (!row.is(DocumentKind::Array)) return cells;
  cells.reserve(row.as_array().size());
  for (const Document& cell : row.as_array()) cells.push_back(gsheet_cell_value(cell));
  return cells;
}

// Null gives no candidate, while a blank string gives an empty one; relational_column_names
// receives that difference. Other kinds use their JSON text with quotes stripped from both ends,
// so the number 2024 names a column 2024.
std::optional<std::string> gsheet_header_candidate(const Document& cell) {
  if (cell.is(DocumentKind::Null)) return std::nullopt;
  if (cell.is(DocumentKind::String)) return std::string(trim_white_space(cell.as_string()));
  std::string text = document_compact_json(cell);
  const std::size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

std::expected<LoadedTable, std::string> gsheet_table(std::string title, const Document& reply) {
  LoadedTable table;
  table.name = std::move(title);
  const Document* values = document_at_pointer(reply, "/values");
  // A sheet without values is still a table, with its name but no columns or rows.
  if (values == nullptr || !values->is(DocumentKind::Array) || values->as_array().empty()) return table;
  const std::span<const Document> rows = values->as_array();

  const Document& header = rows.front();
  const std::size_t width = header.is(DocumentKind::Array) ? header.as_array().size() : 0;
  // Checked before any cell is made; the body limit keeps the rows far below
  // the model's row numbers.
  if (width != 0 && rows.size() > gsheet_max_cells / width)
    return std::unexpected("table '" + table.name + "' has " + std::to_string(rows.size()) + " rows of " +
                           std::to_string(width) + " columns, more than " + std::to_string(gsheet_max_cells) +
                           " cells");

  std::vector<std::optional<std::string>> candidates;
  candidates.reserve(width);
  for (std::size_t i = 0; i < width; ++i) candidates.push_back(gsheet_header_candidate(header.as_array()[i]));
  table.columns = relational_column_names(candidates);

  // Too wide for the model, which refuses it with its own message: the
  // rows would only be dropped.
  if (width > max_table_columns) return table;
  table.rows.reserve(rows.size() - 1);
  for (std::size_t k = 1; k < rows.size(); ++k)
    table.rows.push_back(FetchedRow{static_cast<std::int64_t>(k + 1), row_cells(rows[k], width)});
  return table;
}

}  // namespace nilvo
