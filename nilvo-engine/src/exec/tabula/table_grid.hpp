#pragma once

// The rows and columns of a result that closes in "@| table": values stay
// rows, a document table gives one record per data row, any other node its
// properties or its locator text.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/correlate/rows.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {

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

}  // namespace nilvo
