/*
 * Opens a SQLite file as a relational model and wraps it in an adapter. The open connects, reads
 * the schema, then gives the model three callbacks: whole reads, keyed reads and row counts. Each
 * callback holds a share of the connection and of the list telling which tables are views, so both
 * live as long as any callback does. A failure at any step ends the open with a SqliteError.
 */
#include "nilvo-sqlite/src/adapter/adapter.hpp"

#include "nilvo-sqlite/src/open/open.hpp"
#include "nilvo-sqlite/src/rows/rows.hpp"
#include "nilvo-sqlite/src/schema/schema.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

// The database is on local disk; the model answers counts and filtered child
// steps over the rows it holds or fetches.
constexpr RelationalAnswers sqlite_answers{
    .walks_for_references = false,
    .cell_values = true,
    .table_fast_path = true,
    .counts_rows = true,
    .cost = CostClass::local,
};

// An index past the end of the list counts as a stored table: with views {false, true}, table 1
// gives by_position, tables 0 and 2 give try_rowid.
SqliteRowidMode rowid_mode_of(const std::vector<bool>& views, std::size_t table) {
  return table < views.size() && views[table] ? SqliteRowidMode::by_position : SqliteRowidMode::try_rowid;
}

}  // namespace

SqliteAdapter::SqliteAdapter(RelationalModel model) : RelationalAdapter(std::move(model), sqlite_answers) {}

std::expected<std::shared_ptr<const SqliteAdapter>, SqliteError> open_sqlite_source(std::string_view path,
                                                                                    std::uint64_t max_tables) {
  auto connection = open_sqlite_readonly(path);
  if (!connection) return std::unexpected(sqlite_error(connection.error()));
  auto schema = read_sqlite_schema(*connection);
  if (!schema) return std::unexpected(sqlite_error(schema.error()));
  auto views = std::make_shared<const std::vector<bool>>(std::move(schema->views));
  RowReader whole = [connection = *connection, views](std::size_t table, const TableRecord& record,
                                                      ReadBound& bound) {
    return read_sqlite_rows(connection, record, rowid_mode_of(*views, table), bound);
  };
  // Keys that are all null bind nothing and give no rows, even for a view; with any other key a
  // view is an error, since keyed reads select the rowid.
  FilteredReader keyed = [connection = *connection, views](std::size_t table, const TableRecord& record,
                                                           bool by_column, std::uint64_t column,
                                                           std::span<const Value> values) {
    return read_sqlite_rows_by_value(connection, record, by_column, column, values, rowid_mode_of(*views, table));
  };
  RowCounter counter = [connection = *connection, views](std::size_t table, const TableRecord& record,
                                                          std::uint64_t most) {
    return count_sqlite_rows(connection, record, rowid_mode_of(*views, table), most);
  };
  auto model = new_lazy_relational_model(std::move(schema->tables), std::move(whole), max_tables);
  // Code 0, since this failure comes from building the model and not from the library.
  if (!model) return std::unexpected(sqlite_error(SqliteFailure{std::move(model.error()), 0}));
  // Must be set before the next line moves the model away.
  model->row_counter = std::move(counter);
  return std::make_shared<const SqliteAdapter>(set_filtered_read_source(std::move(*model), std::move(keyed)));
}

std::string sqlite_node_path(const SqliteAdapter& source, NodeId node) {
  return relational_node_path(source.model(), node);
}

}  // namespace nilvo
