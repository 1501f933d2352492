#pragma once

// The schema of a database, read once at open: the base tables of schema
// "public" in the server's name order (views, foreign tables and other schemas
// left out), each one's columns in ordinal order with their data type names,
// its key column (a primary key of exactly one column) and one key reference
// per column pair of its foreign keys into "public" tables. No row is read.
// Invariant: a table's key column and the columns of its references are
// positions of its columns; `column_types[t]` has one name per column of table t.

#include "nilvo-postgres/src/connect/connect.hpp"
#include "nilvo-relational/src/model/model.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct PostgresSchema {
  std::vector<TableSchema> tables;
  std::vector<std::vector<std::string>> column_types;  // per table, as information_schema names them
};

// One listing statement, then three per table; the first failure ends it with
// the server's message and no partial schema.
std::expected<PostgresSchema, std::string> read_postgres_schema(const SharedPostgresConnection& connection);

// Whether rows carry the type's values as they are: the nine types the cells
// read natively; every other type is read as its text.
bool native_column_type(std::string_view data_type);

}  // namespace nilvo
