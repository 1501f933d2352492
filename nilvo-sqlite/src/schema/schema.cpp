#include "nilvo-sqlite/src/schema/schema.hpp"

#include "nilvo-relational/src/sql/sql.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// The library functions called below through sqlite_schema_lib(); a call to another one that way
// needs its name in this list.
#define NILVO_SQLITE_SCHEMA_FUNCTIONS(X) \
  X(sqlite3_column_bytes) X(sqlite3_column_int64) X(sqlite3_column_text) X(sqlite3_column_type)
NILVO_LIBRARY_TABLE(SqliteSchemaFunctions, NILVO_SQLITE_SCHEMA_FUNCTIONS)

// libsqlite3, loaded by open_sqlite_readonly.
NILVO_LIBRARY_ACCESS(SqliteSchemaFunctions, sqlite_schema_lib, "sqlite", "SQLite")

}  // namespace


namespace {

// The cell's text, or none when it holds no text.
std::optional<std::string> schema_text_cell(sqlite3_stmt* statement, int column) {
  // The type is checked before the text is fetched, since sqlite3_column_text would turn a number
  // into text and hide the mismatch.
  if (sqlite_schema_lib().sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite_schema_lib().sqlite3_column_text(statement, column));
  // The length is asked for after the text, so it counts the UTF-8 bytes just returned. The copy
  // is needed because the library's pointer dies with the next step or finalize.
  return std::string(bytes, static_cast<std::size_t>(sqlite_schema_lib().sqlite3_column_bytes(statement, column)));
}

SqliteFailure schema_cell_failure(std::string_view what) {
  return SqliteFailure{"schema listing: " + std::string(what) + " is not text", SQLITE_MISMATCH};
}

// Prepares the statement and hands each result row to `body`, which may end
// the walk with a failure; the statement is finalized before this returns.
template <class Body>
std::expected<void, SqliteFailure> each_schema_row(const SharedSqliteConnection& connection, const std::string& sql,
                                                   Body body) {
  auto statement = prepare_sqlite(connection, sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  while (true) {
    // A step has three outcomes: an error, false once the rows are used up, or true with a row
    // ready for `body`.
    auto stepped = statement->step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (!*stepped) return {};
    if (std::optional<SqliteFailure> failed = body(statement->get())) return std::unexpected(std::move(*failed));
  }
}

// The columns of one table and the position of each primary-key column.
std::expected<void, SqliteFailure> read_table_columns(const SharedSqliteConnection& connection, TableSchema& table,
                                                      std::vector<std::uint64_t>& key_positions) {
  return each_schema_row(connection, "PRAGMA table_info(" + quote_sql_identifier(table.name) + ")",
                         [&](sqlite3_stmt* row) -> std::optional<SqliteFailure> {
                           auto name = schema_text_cell(row, 1);
                           if (!name) return schema_cell_failure("a column name of '" + table.name + "'");
                           // Column 5 is the one-based place in the primary key, 0 outside it.
                           // This runs before the name is appended, so the size is the position of
                           // this very column: for (a, b PRIMARY KEY), b is met with one column
                           // stored and gives 1.
                           if (sqlite_schema_lib().sqlite3_column_int64(row, 5) > 0) key_positions.push_back(table.columns.size());
                           table.columns.push_back(std::move(*name));
                           return std::nullopt;
                         });
}

// Needs table.columns already filled. A foreign key over several columns yields one row, and so
// one reference, per column pair.
std::expected<void, SqliteFailure> read_table_references(const SharedSqliteConnection& connection,
                                                         TableSchema& table) {
  return each_schema_row(
      connection, "PRAGMA foreign_key_list(" + quote_sql_identifier(table.name) + ")",
      [&](sqlite3_stmt* row) -> std::optional<SqliteFailure> {
        auto target = schema_text_cell(row, 2);
        auto from = schema_text_cell(row, 3);
        if (!target || !from) return schema_cell_failure("a foreign key of '" + table.name + "'");
        // The first column of that name; a key from a column the table does not
        // list (a generated one) is skipped.
        const auto found = std::find(table.columns.begin(), table.columns.end(), *from);
        if (found == table.columns.end()) return std::nullopt;
        KeyReference reference;
        reference.target_table = std::move(*target);
        reference.column = static_cast<std::uint64_t>(found - table.columns.begin());
        // The target column is NULL when the declaration names only the table, as in REFERENCES
        // customers; that becomes an empty string, not a failure.
        reference.target_column = schema_text_cell(row, 4).value_or("");
        table.key_references.push_back(std::move(reference));
        return std::nullopt;
      });
}

}  // namespace

std::expected<SqliteSchema, SqliteFailure> read_sqlite_schema(const SharedSqliteConnection& connection) {
  SqliteSchema schema;
  auto listed = each_schema_row(connection,
                                "SELECT name, type = 'view' FROM sqlite_master WHERE type IN ('table', 'view') "
                                "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                                [&](sqlite3_stmt* row) -> std::optional<SqliteFailure> {
                                  auto name = schema_text_cell(row, 0);
                                  if (!name) return schema_cell_failure("a table name");
                                  TableSchema table;
                                  table.name = std::move(*name);
                                  schema.tables.push_back(std::move(table));
                                  // Pushed together with the table, so both vectors keep the same
                                  // length and index.
                                  schema.views.push_back(sqlite_schema_lib().sqlite3_column_int64(row, 1) != 0);
                                  return std::nullopt;
                                });
  if (!listed) return std::unexpected(std::move(listed.error()));
  for (std::size_t t = 0; t < schema.tables.size(); ++t) {
    TableSchema& table = schema.tables[t];
    std::vector<std::uint64_t> key_positions;
    if (auto read = read_table_columns(connection, table, key_positions); !read)
      return std::unexpected(std::move(read.error()));
    // A key over two columns gives two positions and sets no key column. A view reports no primary
    // key, so it gets one only when it has a single column.
    if (key_positions.size() == 1)
      table.key_column = key_positions.front();
    else if (schema.views[t] && table.columns.size() == 1)
      table.key_column = 0;
    if (auto read = read_table_references(connection, table); !read) return std::unexpected(std::move(read.error()));
  }
  return schema;
}

}  // namespace nilvo
