#pragma once

// Reading the table written in a document at one node: rows, cells, header
// rows and spans found by traits and element names, laid out as a grid or by
// the cells' lemmas.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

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

}  // namespace nilvo
