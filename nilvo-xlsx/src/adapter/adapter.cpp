/*
 * Opens a workbook in one pass and serves it as relational tables. `open_workbook_source` has the
 * reader hand over each sheet through a callback, which either turns the sheet's rectangle into a
 * table or records a notice with the reason. The tables then become the model, and the notices go
 * into the adapter, which repeats them when the root is listed. A sheet that fails costs only
 * itself; a failure of the reader or the model fails the whole open.
 */
#include "nilvo-xlsx/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-relational/src/header/header.hpp"
#include "nilvo-xlsx/src/cells/cells.hpp"
#include "nilvo-xlsx/src/reader/reader.hpp"

#include <optional>
#include <utility>

namespace nilvo {

namespace {

// Cells never give their values as the node's value, and the engine counts
// and filters a sheet's rows itself.
constexpr RelationalAnswers workbook_answers{
    .walks_for_references = true,
    .cell_values = false,
    .table_fast_path = false,
    .counts_rows = false,
    .cost = CostClass::local,
};

// One pass over the rectangle: the first row names the columns, every later
// row is a data row of exactly as many cells, gaps Null.
LoadedTable table_of_sheet(std::string name, SheetRectangle rectangle) {
  LoadedTable table;
  table.name = std::move(name);
  // Without this return the default bounds 0 to 0 would give one column and no rows instead of a
  // bare table.
  if (rectangle.cells.empty()) return table;
  const std::uint64_t width = std::uint64_t{rectangle.last_column} - rectangle.first_column + 1;
  const std::uint64_t height = std::uint64_t{rectangle.last_row} - rectangle.first_row + 1;
  std::vector<std::optional<std::string>> candidates(width);
  std::size_t next = 0;
  const std::vector<PlacedCell>& cells = rectangle.cells;
  // Relies on the cells being in row order: the header cells come first, and `next` stops at the
  // first data cell. Gaps keep an empty candidate.
  for (; next < cells.size() && cells[next].row == rectangle.first_row; ++next)
    candidates[cells[next].column - rectangle.first_column] = header_candidate(cells[next].cell);
  table.columns = relational_column_names(candidates);
  table.rows.resize(height - 1);
  for (std::uint64_t k = 0; k + 1 < height; ++k) {
    // Counted from the header, not from the sheet: with the header in sheet row 5, row 6 still
    // gets rowid 2.
    table.rows[k].rowid = static_cast<std::int64_t>(k + 2);
    table.rows[k].cells.resize(width);
  }
  for (; next < cells.size(); ++next) {
    const PlacedCell& cell = cells[next];
    // With first_row 4, a cell in row 6 lands in rows[1], whose rowid is 3.
    table.rows[cell.row - rectangle.first_row - 1].cells[cell.column - rectangle.first_column] =
        workbook_cell_value(cell.cell);
  }
  return table;
}

}  // namespace

XlsxAdapter::XlsxAdapter(RelationalModel model, std::vector<std::string> left_out)
    : RelationalAdapter(std::move(model), workbook_answers), left_out_(std::move(left_out)) {}

std::vector<NodeId> XlsxAdapter::children(NodeId node) const {
  if (node == 0)
    for (const std::string& notice : left_out_) note_notice(notice);
  return RelationalAdapter::children(node);
}

std::expected<std::shared_ptr<const XlsxAdapter>, XlsxError> open_workbook_source(std::string_view path) {
  std::vector<LoadedTable> tables;
  std::vector<std::string> left_out;
  {
    // The block ends the reader's life before the model is built.
    auto reader = open_spreadsheet(path);
    if (!reader) return std::unexpected(XlsxError::workbook(std::move(reader.error())));
    auto read = (*reader)->read_sheets([&](std::string name, std::expected<SheetRectangle, std::string> cells) {
      if (!cells) {
        left_out.push_back("xlsx: sheet '" + name + "' left out: " + cells.error());
        return;
      }
      tables.push_back(table_of_sheet(std::move(name), std::move(*cells)));
    });
    if (!read) return std::unexpected(XlsxError::workbook(std::move(read.error())));
  }
  auto model = new_eager_relational_model(std::move(tables), max_mounted_table_number);
  if (!model) return std::unexpected(XlsxError::workbook(std::move(model.error())));
  return std::make_shared<const XlsxAdapter>(std::move(*model), std::move(left_out));
}

std::string xlsx_node_path(const RelationalModel& model, NodeId node) { return relational_node_path(model, node); }

}  // namespace nilvo
