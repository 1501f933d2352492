/*
 * Opens the PostgreSQL session behind an AGE graph and carries the statements sent over it. open()
 * goes from target text to connection, session set-up and label catalogue, and builds the adapter
 * only once those steps have succeeded. From then on run_cypher() wraps a Cypher text as SQL and
 * passes it to sql_rows(), which hands the rows to the caller's sink.
 */
#include "nilvo-age/src/adapter/adapter.hpp"

#include "nilvo-age/src/sql/sql.hpp"


namespace nilvo {

// The base class is initialised before the members, so target.keys is still intact when
// GraphAdapter receives it; target is moved from only afterwards.
AgeAdapter::AgeAdapter(AgeTarget target, SharedPostgresConnection connection, std::vector<std::string> vertex_labels,
                       std::vector<std::string> edge_labels)
    : GraphAdapter(std::move(vertex_labels), target.keys),
      target_(std::move(target)),
      connection_(std::move(connection)),
      edge_labels_(std::move(edge_labels)) {}

std::expected<void, AgeError> AgeAdapter::sql_rows(const std::string& sql, const RowSink& sink) const {
  // One vector is refilled for each row, so a sink must copy whatever it keeps beyond its call. A
  // NULL and an empty text look the same to it.
  std::vector<std::string_view> cells;
  auto ran = each_postgres_query_row(connection_, sql, [&](const PostgresRowView& row) -> std::expected<void, std::string> {
    cells.clear();
    for (int c = 0; c < row.columns(); ++c) cells.push_back(row.is_null(c) ? std::string_view() : row.text(c));
    sink(cells);
    return {};
  });
  if (!ran) return std::unexpected(AgeError::api(std::move(ran.error())));
  return {};
}

std::expected<void, AgeError> AgeAdapter::run_cypher(std::string_view statement, std::size_t columns,
                                                     const RowSink& sink) const {
  return sql_rows(age_cypher_sql(target_.graph, statement, columns), sink);
}

std::expected<std::shared_ptr<const AgeAdapter>, AgeError> AgeAdapter::open(std::string_view target) {
  auto parsed = parse_age_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto connection = connect_postgres_parts(
      PostgresParts{parsed->host, parsed->port, parsed->database, parsed->user, parsed->password});
  if (!connection) return std::unexpected(AgeError::api(std::move(connection.error())));
  // This must come before any Cypher statement on the connection: age_cypher_sql() names the
  // column type as plain agtype, which is found through the search_path set here.
  if (auto set_up = run_postgres_batch(*connection, std::string(age_setup_statement)); !set_up)
    return std::unexpected(AgeError::api(std::move(set_up.error())));
  // Both lists in the catalogue's order; a graph without a label row is checked apart.
  std::vector<std::string> vertex_labels;
  std::vector<std::string> edge_labels;
  bool any = false;
  auto read = each_postgres_query_row(*connection, age_label_query(parsed->graph),
                                      [&](const PostgresRowView& row) -> std::expected<void, std::string> {
                                        // Set before the row is inspected, because a row of any
                                        // kind already proves that the graph exists.
                                        any = true;
                                        if (row.columns() < 2) return {};
                                        const std::string_view kind = row.text(1);
                                        if (kind == "v") vertex_labels.emplace_back(row.text(0));
                                        if (kind == "e") edge_labels.emplace_back(row.text(0));
                                        return {};
                                      });
  if (!read) return std::unexpected(AgeError::api(std::move(read.error())));
  if (!any) {
    // The label query leaves out names beginning with "_", so a graph with no labels of its own
    // gives no rows, just as a missing graph does. Only this second query tells them apart.
    bool exists = false;
    auto checked = each_postgres_query_row(*connection, age_graph_check(parsed->graph),
                                           [&](const PostgresRowView&) -> std::expected<void, std::string> {
                                             exists = true;
                                             return {};
                                           });
    if (!checked) return std::unexpected(AgeError::api(std::move(checked.error())));
    if (!exists) return std::unexpected(AgeError::api("no graph named '" + parsed->graph + "'"));
  }
  return std::make_shared<const AgeAdapter>(std::move(*parsed), std::move(*connection), std::move(vertex_labels),
                                            std::move(edge_labels));
}

}  // namespace nilvo
