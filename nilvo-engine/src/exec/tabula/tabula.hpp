#pragma once

// Tables: reading the table written in a document at one node, and laying out
// the rows of a result that closes in "@| table" as a grid, with its HTML.
//
// A document table is found by traits and element names: its rows, cells,
// header rows and spans, laid out as a grid or, when cells carry lemmas, by
// the lemmas as column names. Reading records nothing: a table that cannot be
// read gives the message that says why. One hostile span or one wide table
// must not exhaust memory, so spans and the grid's size are bounded. The walks
// take each node once, so a children relation with a loop still ends. A
// result grid keeps values as rows; a document table gives one record per data
// row, any other node its properties or its locator text. The HTML is byte for
// byte what the module's stylesheet dresses.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/eval/eval.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class OutputTally;  // the run's output count (exec/run/run_frame.hpp)

// Reading a document table.

// One hostile span or one wide table must not exhaust memory: spans above the
// bounds HTML applies are refused, and so is a grid (rows times width, the
// Null padding included) above the cell budget.
inline constexpr std::uint64_t tabula_colspan_limit = 1000;
inline constexpr std::uint64_t tabula_rowspan_limit = 65534;
inline constexpr std::uint64_t tabula_cell_budget = 16777216;

// Apart from the query syntax's table rows of the same name.
namespace tabula {

struct TableCell {
  std::optional<std::string> lemma;  // present only when not empty
  Value value;
  std::uint64_t colspan = 1;
  std::uint64_t rowspan = 1;
  bool header = false;
};

struct TableRow {
  NodeId node = 0;
  bool header = false;
  std::vector<TableCell> cells;
};

}  // namespace tabula

struct NamedCell {
  std::optional<std::string> name;  // an unnamed cell has no column
  Value value;
};

// The table at the node, or the message that says why it cannot be read. Records nothing.
std::expected<TableData, std::string> read_tabula(const Adapter& source, NodeId node);

// The name after its last ":", ASCII capitals folded; empty for a nameless node.
std::string node_local_name(const Adapter& source, NodeId node);
bool is_table_row(const Adapter& source, NodeId node);

// Appends the rows below `node` in document order, not looking below a row.
// Fails on a further table outside the rows; the rows appended so far stay.
std::optional<std::string> collect_table_rows(const Adapter& source, NodeId node, NodeId table, bool header,
                                              std::vector<tabula::TableRow>& rows);
// Appends the cells of the row, skipping rows nested in it.
void collect_row_cells(const Adapter& source, NodeId row, std::vector<tabula::TableCell>& cells);

// The span under the first name, else the second; 1 when absent, zero or unreadable.
std::uint64_t read_span(const Adapter& source, NodeId node, std::string_view name, std::string_view alternative);
// The unsigned decimal of a span text ("+" allowed first); 1 for anything else and for 0.
std::uint64_t read_span_text(std::string_view text);

// Null for blank text, a number when it reads as one, else the trimmed Text.
Value cell_value_from_text(std::string_view text);

// One row of values per cell row, as long as the header: each named cell goes
// to the first column of its name, a later cell of that name replacing an
// earlier one; other cells are dropped. The cell rows are consumed.
std::vector<std::vector<Value>> align_cells_to_header(std::vector<std::vector<NamedCell>> rows,
                                                      const std::vector<std::string>& header);

// The grid of a result.

// The text that locates a node in its document.
using NodeLocator = std::function<std::string(NodeId)>;

// The grid rows of the result, which is consumed. `columns` are the ones the
// table command names (empty for none); the locator is asked only for
// non-table nodes when no columns are named.
std::vector<Value> render_table_cells(const Adapter& source, ResultRows result,
                                      const std::vector<std::string>& columns, const NodeLocator& locator);

// One Record per data row with cells; none when the node is not a table.
std::optional<std::vector<Value>> table_node_rows(const Adapter& source, NodeId node);

// The named columns when there are any; else every Record field name in first
// appearance, then "value" when a row is no Record or no name was found.
std::vector<std::string> grid_columns(const std::vector<Value>& rows, const std::vector<std::string>& named);

// Per row, one cell per column: a Record's first field of that name, a plain
// row under each column named "value"; Null elsewhere.
std::vector<std::vector<Value>> grid_row_cells(const std::vector<Value>& rows, const std::vector<std::string>& columns);

// One field per column holding the node's property of that name, Null where it has none.
Value node_record_by_columns(const Adapter& source, NodeId node, const std::vector<std::string>& columns);

// The HTML grid of table rows, byte for byte what the module's stylesheet
// dresses: class "num", "bool", "null", "nested" and "time" cells. The rows
// stand under the columns that `grid_columns` decides for them. Each row
// counts against the run's output tally; past its cap, "table: the run's
// output would exceed N bytes".
std::expected<std::string, std::string> render_table_html(const std::vector<Value>& rows,
                                                          const std::vector<std::string>& named, OutputTally& output);

// A Text as it is, anything else in its text form.
std::string grid_cell_text(const Value& value);

// Quotes, ampersands, apostrophes ("&#39;") and angle brackets as entities.
std::string escape_grid_html(std::string_view text);

}  // namespace nilvo
