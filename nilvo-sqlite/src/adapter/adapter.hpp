#pragma once

// The SQLite source: one database file, opened read-only, as a lazy relational
// model. The schema is read at open; a table's rows are read when a query first
// needs them, whole or only the rows a key lookup asks for. Views are tables of
// the model, read by position. Every operation the model answers goes to it;
// whole-arbor walks are refused, so a match or a reverse resolution needs a
// scope or a declared key.

#include "nilvo-relational/src/adapter/relational_adapter.hpp"
#include "nilvo-sqlite/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace nilvo {

class SqliteAdapter final : public RelationalAdapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_sqlite::SqliteAdapter";

  explicit SqliteAdapter(RelationalModel model);
};

// The database at the path, its schema read now. `max_tables` is the most
// tables its ids can number: `max_mounted_table_number` mounted bare,
// `max_composed_table_number` under the composing source; a database of more,
// or a table of more than 4095 columns, fails the open.
std::expected<std::shared_ptr<const SqliteAdapter>, SqliteError> open_sqlite_source(
    std::string_view path, std::uint64_t max_tables = max_mounted_table_number);

// How a node of a mounted database is named: "/", "/T", "/T/{key}", "/T/{key}/{column}".
std::string sqlite_node_path(const SqliteAdapter& source, NodeId node);

}  // namespace nilvo
