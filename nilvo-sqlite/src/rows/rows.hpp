#pragma once

// The source's side of the model's row requests: the whole read of a table, the
// keyed read of the rows whose row key or one column holds one of some values,
// and the conversion of one cell into a value. Statements are built from quoted
// identifiers only; every value is bound as a parameter.
// Invariants: a read returns every row it found or fails with none; each row
// has exactly one cell per column; a statement never outlives its call.

#include "nilvo-relational/src/model/model.hpp"
#include "nilvo-sqlite/src/open/open.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace nilvo {

// How a table is read. A view (or a table without rowid) has no rowid: it is
// read by position, 1, 2, 3, … in the order of its key column, else of all its
// columns, and keyed reads of it fail before anything is prepared.
enum class SqliteRowidMode : std::uint8_t { try_rowid, by_position };

// All rows of the table, in rowid order (by position without one); a failure is
// "sqlite: {}". With `try_rowid` a table whose rowid statement does not prepare
// is read by position. With a bound, the read stops after `most` rows; read as
// a view (`by_position`), those are the first `most` rows the view gives, then
// in order, so a view that never ends still ends here. A view is walked once
// within the bound before it is read sorted; one whose bytes pass the bound
// gives no rows (the bound marked passed).
RowsOrError read_sqlite_rows(const SharedSqliteConnection& connection, const TableRecord& table,
                             SqliteRowidMode mode = SqliteRowidMode::try_rowid, std::uint64_t most = all_rows);
// The same within a bound of rows and bytes: the rows that fit, and the bound
// saying whether its bytes ran out.
RowsOrError read_sqlite_rows(const SharedSqliteConnection& connection, const TableRecord& table,
                             SqliteRowidMode mode, ReadBound& bound);

// The rows a whole read of the table would give, counted by the library: at
// most `most`; a failure is "sqlite: {}".
std::expected<std::uint64_t, std::string> count_sqlite_rows(const SharedSqliteConnection& connection,
                                                            const TableRecord& table, SqliteRowidMode mode,
                                                            std::uint64_t most);

// The rows whose row key (`by_column` false) or whose cell in `column` is among
// the values, in rowid order, each once; a failure is the library's message
// alone. No parameter at all (only Nulls) gives no rows and runs nothing.
RowsOrError read_sqlite_rows_by_value(const SharedSqliteConnection& connection, const TableRecord& table,
                                      bool by_column, std::uint64_t column, std::span<const Value> values,
                                      SqliteRowidMode mode = SqliteRowidMode::try_rowid);

// One statement parameter, bound by position.
using SqliteParameter = std::variant<std::int64_t, double, std::string>;

// The parameters a keyed read binds for the values, in order, nothing merged:
// a Boolean as 0 or 1; an Integer as itself and its digits; a Float as itself
// and its display text; anything else by its display text t: the Integer t
// reads as (an optional sign and digits, in range), else the Real it reads as,
// then t. A Null gives none.
std::vector<SqliteParameter> sqlite_key_parameters(std::span<const Value> values);

// The cell of the current result row, by its storage class: Null, Integer, Float,
// Text (invalid UTF-8 replaced, an embedded NUL kept), and a blob as the text
// "<blob {n} bytes>".
Value sqlite_cell_value(sqlite3_stmt* statement, int column);

}  // namespace nilvo
