#pragma once

// The schema of a database, read once at open: its tables and views in name
// order (the library's own "sqlite_" tables left out), each one's columns, its
// key column (a primary key of one column; a view of one column has that
// column) and the key references of its declared foreign keys, one per
// column pair. Nothing of the rows is read.
// Invariant: a table's key column and the columns of its references are
// positions of its columns.

#include "nilvo-relational/src/model/model.hpp"
#include "nilvo-sqlite/src/open/open.hpp"

#include <expected>
#include <vector>

namespace nilvo {

struct SqliteSchema {
  std::vector<TableSchema> tables;
  // One flag per table, in the same order: a view, read without rowid.
  std::vector<bool> views;
};

// One listing query and two pragmas per table; the first failure ends it and
// no partial schema is returned.
std::expected<SqliteSchema, SqliteFailure> read_sqlite_schema(const SharedSqliteConnection& connection);

}  // namespace nilvo
