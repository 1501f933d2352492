#include "nilvo-sqlite/src/schema/schema.hpp"

#include "nilvo-relational/src/sql/sql.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// The cell's text, or none when it holds no text.
std::optional<std::string> schema_text_cell(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

SqliteFailure schema_cell_failure(std::string_view what) {
  return SqliteFailure{"schema listing: " + std::string(what) + " is not text", SQLITE_MISMATCH};
}

// The columns of one table and the position of each primary-key column.
std::expected<void, SqliteFailure> read_table_columns(const SharedSqliteConnection& connection, TableSchema& table,
                                                      std::vector<std::uint64_t>& key_positions) {
  auto statement = prepare_sqlite(connection, "PRAGMA table_info(" + quote_sql_identifier(table.name) + ")");
  if (!statement) return std::unexpected(std::move(statement.error()));
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (!*stepped) return {};
    auto name = schema_text_cell(statement->get(), 1);
    if (!name) return std::unexpected(schema_cell_failure("a column name of '" + table.name + "'"));
    if (sqlite3_column_int64(statement->get(), 5) > 0) key_positions.push_back(table.columns.size());
    table.columns.push_back(std::move(*name));
  }
}

std::expected<void, SqliteFailure> read_table_references(const SharedSqliteConnection& connection,
                                                         TableSchema& table) {
  auto statement = prepare_sqlite(connection, "PRAGMA foreign_key_list(" + quote_sql_identifier(table.name) + ")");
  if (!statement) return std::unexpected(std::move(statement.error()));
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (!*stepped) return {};
    auto target = schema_text_cell(statement->get(), 2);
    auto from = schema_text_cell(statement->get(), 3);
    if (!target || !from) return std::unexpected(schema_cell_failure("a foreign key of '" + table.name + "'"));
    // The first column of that name; a key naming a column the table lacks is skipped.
    const auto found = std::find(table.columns.begin(), table.columns.end(), *from);
    if (found == table.columns.end()) continue;
    KeyReference reference;
    reference.target_table = std::move(*target);
    reference.column = static_cast<std::uint64_t>(found - table.columns.begin());
    reference.target_column = schema_text_cell(statement->get(), 4).value_or("");
    table.key_references.push_back(std::move(reference));
  }
}

}  // namespace

std::expected<SqliteSchema, SqliteFailure> read_sqlite_schema(const SharedSqliteConnection& connection) {
  SqliteSchema schema;
  {
    auto listing = prepare_sqlite(connection,
                                  "SELECT name, type = 'view' FROM sqlite_master WHERE type IN ('table', 'view') "
                                  "AND name NOT LIKE 'sqlite_%' ORDER BY name");
    if (!listing) return std::unexpected(std::move(listing.error()));
    while (true) {
      auto stepped = listing->step();
      if (!stepped) return std::unexpected(std::move(stepped.error()));
      if (!*stepped) break;
      auto name = schema_text_cell(listing->get(), 0);
      if (!name) return std::unexpected(schema_cell_failure("a table name"));
      TableSchema table;
      table.name = std::move(*name);
      schema.tables.push_back(std::move(table));
      schema.views.push_back(sqlite3_column_int64(listing->get(), 1) != 0);
    }
  }
  for (std::size_t t = 0; t < schema.tables.size(); ++t) {
    TableSchema& table = schema.tables[t];
    std::vector<std::uint64_t> key_positions;
    if (auto read = read_table_columns(connection, table, key_positions); !read)
      return std::unexpected(std::move(read.error()));
    if (key_positions.size() == 1)
      table.key_column = key_positions.front();
    else if (schema.views[t] && table.columns.size() == 1)
      table.key_column = 0;
    if (auto read = read_table_references(connection, table); !read) return std::unexpected(std::move(read.error()));
  }
  return schema;
}

}  // namespace nilvo
