#pragma once

// The PostgreSQL source: the base tables of schema "public" of one database, as
// a lazy relational model over one connection made at open. The schema is read
// at open; a table's rows are read when a query first needs them, whole or only
// the rows a key lookup asks for (a "col" IN (…) condition). Every operation
// the model answers goes to it; whole-arbor walks are refused, so a match or a
// reverse resolution needs a scope or a declared key.

#include "nilvo-postgres/src/error/error.hpp"
#include "nilvo-relational/src/adapter/relational_adapter.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

class PostgresAdapter final : public RelationalAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_postgres::PostgresAdapter";

  explicit PostgresAdapter(RelationalModel model);
};

// Connects with the target ("postgres://…", "postgresql://…" or "host=… …")
// and reads the schema. `max_tables` as for the other database sources:
// `max_mounted_table_number` bare, `max_composed_table_number` composed.
std::expected<std::shared_ptr<const PostgresAdapter>, PostgresError> open_postgres_source(
    std::string_view target, std::uint64_t max_tables = max_mounted_table_number);

// How a node of a mounted database is named: "/", "/T", "/T/{key}", "/T/{key}/{column}".
std::string postgres_node_path(const PostgresAdapter& source, NodeId node);

}  // namespace nilvo
