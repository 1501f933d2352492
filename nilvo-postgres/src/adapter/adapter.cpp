/*
 * Opens a PostgreSQL database as a relational source. Opening connects, reads the schema and
 * builds a SQL model around a fetch callback; a failure at one of these steps returns at once,
 * wrapped in the same error variant. The callback shares ownership of the connection and the
 * column types, so rows can still be read after the opening function has returned. Node paths are
 * left to the relational layer.
 */
#include "nilvo-postgres/src/adapter/adapter.hpp"

#include "nilvo-postgres/src/connect/connect.hpp"
#include "nilvo-postgres/src/rows/rows.hpp"
#include "nilvo-postgres/src/schema/schema.hpp"
#include "nilvo-relational/src/sql/sql.hpp"

#include <utility>
#include <vector>

namespace nilvo {

namespace {

// Rows live on a server: the model answers counts and filtered child steps
// over the rows it holds or fetches, and plans price the reads as remote.
constexpr RelationalAnswers postgres_answers{
    .walks_for_references = false,
    .cell_values = true,
    .table_fast_path = true,
    .counts_rows = true,
    .cost = CostClass::remote,
};

PostgresError postgres_failure(std::string message) {
  return PostgresError::postgres(ClientError(message, "PostgresFailure"));
}

}  // namespace

PostgresAdapter::PostgresAdapter(RelationalModel model) : RelationalAdapter(std::move(model), postgres_answers) {}

std::expected<std::shared_ptr<const PostgresAdapter>, PostgresError> open_postgres_source(std::string_view target,
                                                                                        std::uint64_t max_tables) {
  auto connection = connect_postgres(target);
  if (!connection) return std::unexpected(postgres_failure(std::move(connection.error())));
  auto schema = read_postgres_schema(*connection);
  if (!schema) return std::unexpected(postgres_failure(std::move(schema.error())));
  auto types = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(schema->column_types));
  // The model names a table by its index, which also picks that table's column types here, so
  // column_types has to keep the order of schema->tables. The closure holds its own shared
  // pointers, which keep the connection open for as long as the closure exists.
  auto fetch = std::make_shared<const TableFetch>(
      [connection = *connection, types](std::size_t table, const TableRecord& record,
                                        std::optional<std::string_view> condition,
                                        ReadBound& bound) -> RowsOrError {
        // An index past the known tables becomes an error instead of a read outside the vector.
        if (table >= types->size()) return std::unexpected("no such table");
        return fetch_postgres_rows(connection, (*types)[table], record, condition, bound);
      });
  auto model = new_sql_relational_model(std::move(schema->tables), std::move(fetch), quote_sql_identifier, max_tables);
  if (!model) return std::unexpected(postgres_failure(std::move(model.error())));
  return std::make_shared<const PostgresAdapter>(std::move(*model));
}

std::string postgres_node_path(const PostgresAdapter& source, NodeId node) {
  return relational_node_path(source.model(), node);
}

}  // namespace nilvo
