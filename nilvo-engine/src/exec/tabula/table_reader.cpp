/*
 * Reads a table node of a document into typed columns. read_tabula gathers the rows first, then
 * the cells of each, and only then picks one of two readings for the whole table: by lemma, where
 * cells name their columns, or by grid, where position and spans decide. Both end in
 * type_table_columns, and both check the cell budget before they fill a grid wider than the cells
 * themselves. Failures travel back as message texts. The walks use explicit stacks with visited
 * sets, so looping or very deep sources still end.
 */
#include "nilvo-engine/src/exec/tabula/tabula.hpp"
#include "nilvo-base/src/hash/hash.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace nilvo {

// Reading a document table.

using tabula::TableCell;

namespace {

constexpr std::string_view nested_table_message =
    "a nested table is not read with its outer one: address it on its own ('//*<tabula>')";

std::string not_a_table_message(const Adapter& source, NodeId node) {
  const std::optional<std::string> name = source.name(node);
  return "'" + (name ? *name : std::string("the node")) +
         "' is not a table: '//*<tabula>' finds the tables of a document, '@| #' reads a stream of rows as one";
}

std::string span_message(std::string_view what, std::uint64_t span, std::uint64_t limit) {
  return "a cell's " + std::string(what) + " (" + std::to_string(span) + ") exceeds the limit of " +
         std::to_string(limit);
}

std::string grid_message(std::uint64_t rows, std::uint64_t width) {
  return "the table's grid of " + std::to_string(rows) + " rows by " + std::to_string(width) +
         " columns exceeds the limit of " + std::to_string(tabula_cell_budget) + " cells";
}

// Whether a grid of that many rows, each at least `width` values wide, stays in the budget.
bool grid_fits(std::uint64_t rows, std::uint64_t width) {
  // Dividing avoids a product that could wrap, and the first test keeps zero out of the divisor.
  // With a budget of 100 cells, 30 rows allow a width of 3 (90 cells) but not 4 (120).
  return rows == 0 || width <= tabula_cell_budget / rows;
}

std::optional<std::string> property_text(const Adapter& source, NodeId node, std::string_view name) {
  std::optional<Value> value = source.property(node, name);
  if (!value) return std::nullopt;
  return display_text(*value);
}

bool role_is_label(const Adapter& source, NodeId node) {
  const std::optional<std::string> role = property_text(source, node, "role");
  return role && *role == "label";
}

// Either the tag name or the trait is enough, so sources that set no traits can still be read by
// their names. `local` has to be in lower case already, as node_local_name returns it.
bool is_row_node(const Adapter& source, NodeId node, std::string_view local) {
  return local == "tr" || local == "row" || source.has_trait(node, "row");
}

bool is_cell_node(const Adapter& source, NodeId node, std::string_view local) {
  return local == "td" || local == "th" || local == "cell" || source.has_trait(node, "cell");
}

TableCell read_cell(const Adapter& source, NodeId node, std::string_view local) {
  TableCell cell;
  if (std::optional<std::string> lemma = property_text(source, node, "lemma"); lemma && !lemma->empty())
    cell.lemma = std::move(*lemma);
  cell.header = local == "th" || role_is_label(source, node);

  std::string text;
  // The default value is asked for only when there is no body; with neither, the text stays empty
  // and is still read as a cell value.
  if (std::optional<Value> body = source.property(node, "body")) text = display_text(*body);
  else if (std::optional<Value> own = source.default_value(node)) text = display_text(*own);

  std::string_view shown = text;
  // Drops a label repeated in front of the text: with the lemma "Age", the text "Age: 41" loses 3
  // + 2 characters and "41" is read. `shown` is a view into `text`, so `text` must not change
  // before the value is read.
  if (cell.lemma && shown.starts_with(*cell.lemma) && shown.substr(cell.lemma->size()).starts_with(": "))
    shown.remove_prefix(cell.lemma->size() + 2);
  cell.value = cell_value_from_text(shown);
  cell.colspan = read_span(source, node, "colspan", "cols");
  cell.rowspan = read_span(source, node, "rowspan", "rows");
  return cell;
}

// The children of one node still to be looked at, and what the node passes down.
struct WalkFrame {
  std::vector<NodeId> children;
  std::size_t next = 0;
  bool header = false;
};

// Columns are the distinct lemmas in order of first appearance, and each cell goes where its lemma
// says. Spans and header flags play no part, and cells without a lemma are dropped by the
// alignment.
std::expected<TableData, std::string> lemma_reading(std::vector<tabula::TableRow> rows) {
  std::vector<std::string> columns;
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> seen;
  for (const tabula::TableRow& row : rows) {
    for (const TableCell& cell : row.cells) {
      if (cell.lemma && seen.insert(*cell.lemma).second) columns.push_back(*cell.lemma);
    }
  }
  // Aligning makes every row as wide as all the lemmas together, so many sparse rows could grow
  // far beyond their cells; the budget is checked before that happens.
  if (!grid_fits(rows.size(), columns.size())) return std::unexpected(grid_message(rows.size(), columns.size()));

  std::vector<std::vector<NamedCell>> cell_rows;
  cell_rows.reserve(rows.size());
  for (tabula::TableRow& row : rows) {
    std::vector<NamedCell> cells;
    cells.reserve(row.cells.size());
    // `columns` holds its own copies of the lemmas, so the originals can be moved out here.
    for (TableCell& cell : row.cells) cells.push_back(NamedCell{std::move(cell.lemma), std::move(cell.value)});
    cell_rows.push_back(std::move(cells));
  }
  std::vector<std::vector<Value>> aligned = align_cells_to_header(std::move(cell_rows), columns);
  return type_table_columns(std::move(columns), std::move(aligned));
}

// A row span still running in one column: how many more rows take the value.
struct CarriedSpan {
  std::uint64_t remaining = 0;
  Value value;
};

// Places cells as HTML spans do: a cell goes to the next column not taken by a span from above. If
// row one has A with rowspan 2 and then B, and row two has only C, the grid is A, B over A, C.
// `carried` keeps the running spans by column from one row to the next.
std::expected<TableData, std::string> grid_reading(std::vector<tabula::TableRow> rows) {
  const std::uint64_t row_count = rows.size();
  std::vector<std::vector<Value>> grid;
  grid.reserve(rows.size());
  std::vector<CarriedSpan> carried;
  std::size_t header_count = 0;
  std::size_t width = 0;

  for (std::size_t r = 0; r < rows.size(); ++r) {
    tabula::TableRow& row = rows[r];
    std::vector<Value> values;
    std::vector<CarriedSpan> fresh;
    std::size_t next_cell = 0;
    for (;;) {
      // Runs before each cell and once more after the last one, so spans to the right of a row's
      // own cells are filled too. It stops at the first column without a running span.
      while (values.size() < carried.size() && carried[values.size()].remaining > 0) {
        if (!grid_fits(row_count, std::max(width, values.size() + 1)))
          return std::unexpected(grid_message(row_count, std::max(width, values.size() + 1)));
        CarriedSpan& span = carried[values.size()];
        --span.remaining;
        values.push_back(span.value);
        // A blank entry keeps `fresh` the same length as `values`, so an index means the same
        // column in both.
        fresh.push_back(CarriedSpan{});
      }
      if (next_cell == row.cells.size()) break;
      TableCell& cell = row.cells[next_cell++];
      if (cell.colspan > tabula_colspan_limit)
        return std::unexpected(span_message("colspan", cell.colspan, tabula_colspan_limit));
      if (cell.rowspan > tabula_rowspan_limit)
        return std::unexpected(span_message("rowspan", cell.rowspan, tabula_rowspan_limit));
      // Both bounded above, so the sum cannot wrap.
      const std::uint64_t reach = values.size() + cell.colspan;
      // Tested before the values are copied, so a wide colspan in a table of many rows fails
      // without first filling memory.
      if (!grid_fits(row_count, std::max<std::uint64_t>(width, reach)))
        return std::unexpected(grid_message(row_count, std::max<std::uint64_t>(width, reach)));
      for (std::uint64_t k = 0; k < cell.colspan; ++k) {
        values.push_back(cell.value);
        // The current row takes the value itself, so a rowspan of 3 leaves 2 rows to fill.
        // read_span never yields 0, which keeps the subtraction from wrapping.
        fresh.push_back(CarriedSpan{cell.rowspan - 1, cell.rowspan > 1 ? cell.value : Value()});
      }
    }

    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (i == carried.size()) carried.emplace_back();
      // New spans are stored only once the row is complete, so they start with the next row. Blank
      // entries are skipped, as they would otherwise wipe out a span still running in that column.
      if (fresh[i].remaining > 0) carried[i] = std::move(fresh[i]);
    }

    // A row without cells must be excluded by hand, because all_of is true for an empty range.
    const bool all_header = !row.cells.empty() && std::all_of(row.cells.begin(), row.cells.end(),
                                                              [](const TableCell& cell) { return cell.header; });
    // Counts only the unbroken run of header rows at the top; a header row after a data row stays
    // in the grid as data.
    if (header_count == r && (all_header || row.header)) ++header_count;

    width = std::max(width, values.size());
    grid.push_back(std::move(values));
  }

  // Rows that ended early are padded to the widest one, so all have the same length for the typing
  // step.
  for (std::vector<Value>& values : grid) values.resize(width);

  std::optional<std::vector<std::string>> names;
  if (header_count > 0) {
    std::vector<std::string> header;
    header.reserve(width);
    // The last header row gives the names. With two header rows, grid[1] names the columns and
    // both rows are then removed.
    for (const Value& value : grid[header_count - 1]) header.push_back(display_text(value));
    names = std::move(header);
    grid.erase(grid.begin(), grid.begin() + static_cast<std::ptrdiff_t>(header_count));
  }
  return type_table_columns(std::move(names), std::move(grid));
}

}  // namespace

// Takes what follows the last colon and lowers ASCII letters only, so "x:TD" becomes "td". A node
// without a name gives an empty text, which matches no tag and leaves the decision to its traits.
std::string node_local_name(const Adapter& source, NodeId node) {
  std::optional<std::string> name = source.name(node);
  if (!name) return {};
  const std::size_t colon = name->rfind(':');
  std::string local = colon == std::string::npos ? std::move(*name) : name->substr(colon + 1);
  for (char& c : local) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return local;
}

bool is_table_row(const Adapter& source, NodeId node) {
  return is_row_node(source, node, node_local_name(source, node));
}

// Appends rows in document order with their cells still empty and returns a message on failure, no
// value on success. Rows may lie at any depth, but the walk does not look inside a row. `header`
// is what the caller already knows from above `node`.
std::optional<std::string> collect_table_rows(const Adapter& source, NodeId node, NodeId table, bool header,
                                              std::vector<tabula::TableRow>& rows) {
  // A source whose children relation loops must still end: each node is looked at once.
  std::unordered_set<NodeId> visited{node, table};
  std::vector<WalkFrame> stack;
  stack.push_back(WalkFrame{source.children(node), 0, header});
  while (!stack.empty()) {
    WalkFrame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const NodeId child = top.children[top.next++];
    const bool inherited = top.header;
    // Comes before the test for a nested table, so a loop leading back to `table` is skipped and
    // not reported as one.
    if (!visited.insert(child).second) continue;
    if (source.has_trait(child, "tabula")) return std::string(nested_table_message);
    const std::string local = node_local_name(source, child);
    if (is_row_node(source, child, local)) {
      rows.push_back(tabula::TableRow{child, inherited || role_is_label(source, child), {}});
      continue;
    }
    // The flag only passes downwards: rows below a thead are header rows, while siblings of the
    // thead keep what their parent had.
    stack.push_back(WalkFrame{source.children(child), 0, inherited || local == "thead"});
  }
  return std::nullopt;
}

// Finds cells at any depth but does not enter a cell or a row inside this row. A node that counts
// as both is taken as a cell, since that test comes first.
void collect_row_cells(const Adapter& source, NodeId row, std::vector<TableCell>& cells) {
  std::unordered_set<NodeId> visited{row};
  std::vector<WalkFrame> stack;
  stack.push_back(WalkFrame{source.children(row), 0, false});
  while (!stack.empty()) {
    WalkFrame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const NodeId child = top.children[top.next++];
    if (!visited.insert(child).second) continue;
    const std::string local = node_local_name(source, child);
    if (is_cell_node(source, child, local)) {
      cells.push_back(read_cell(source, child, local));
      continue;
    }
    if (is_row_node(source, child, local)) continue;
    stack.push_back(WalkFrame{source.children(child), 0, false});
  }
}

// Always gives at least 1, which grid_reading relies on. "+3" gives 3, while "0", "-2", "2x", an
// empty text and a number too large for 64 bits all give 1.
std::uint64_t read_span_text(std::string_view text) {
  std::string_view digits = trim_white_space(text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 1;
  std::uint64_t span = 0;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return 1;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests the next step before taking it: span * 10 + digit fits exactly when span is at most
    // (most - digit) / 10.
    if (span > (most - digit) / 10) return 1;
    span = span * 10 + digit;
  }
  return span == 0 ? 1 : span;
}

// The alternative is asked only when the first property is missing; a first property that cannot
// be read gives 1 without a second look.
std::uint64_t read_span(const Adapter& source, NodeId node, std::string_view name, std::string_view alternative) {
  std::optional<Value> value = source.property(node, name);
  if (!value) value = source.property(node, alternative);
  if (!value) return 1;
  return read_span_text(display_text(*value));
}

Value cell_value_from_text(std::string_view text) { return read_cell_value(text); }

std::expected<TableData, std::string> read_tabula(const Adapter& source, NodeId node) {
  if (!source.has_trait(node, "tabula")) return std::unexpected(not_a_table_message(source, node));

  std::vector<tabula::TableRow> rows;
  if (std::optional<std::string> failure = collect_table_rows(source, node, node, false, rows))
    return std::unexpected(std::move(*failure));
  // A table without rows is a valid empty result, not an error.
  if (rows.empty()) return TableData{};

  bool lemmas = false;
  for (tabula::TableRow& row : rows) {
    collect_row_cells(source, row.node, row.cells);
    // One lemma anywhere switches the whole table to the lemma reading. The cells are collected
    // for every row even after one is found, since both readings need them all.
    lemmas = lemmas || std::any_of(row.cells.begin(), row.cells.end(),
                                   [](const TableCell& cell) { return cell.lemma.has_value(); });
  }
  return lemmas ? lemma_reading(std::move(rows)) : grid_reading(std::move(rows));
}

// Cells lined up under a header.

std::vector<std::vector<Value>> align_cells_to_header(std::vector<std::vector<NamedCell>> rows,
                                                      const std::vector<std::string>& header) {
  // The first column of each name, so a wide header is not scanned per cell.
  std::unordered_map<std::string_view, std::size_t, KeyedTextHash> first_column;
  first_column.reserve(header.size());
  // The keys are views into `header`, which outlives the map, and a repeated name keeps its first
  // index.
  for (std::size_t i = 0; i < header.size(); ++i) first_column.try_emplace(header[i], i);

  std::vector<std::vector<Value>> aligned;
  aligned.reserve(rows.size());
  for (std::vector<NamedCell>& row : rows) {
    // Starts with a default Value in every column, so a column that no cell names is still present
    // in the row.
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
