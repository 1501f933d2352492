#pragma once

// The composing source over a database: tables, rows and cells as the
// relational source gives them, and a cell that holds a document as text
// (by its column's name, or JSON/XML by its first character) carrying the
// parsed model under it. Nothing is set on it: no file behind any node, no
// declared charset, no route reader, both model flags off, the CSV reader's
// defaults. The database's ids pass through unchanged; they leave bit 55
// clear because a composed database numbers at most 2047 tables.

#include "nilvo-compose/src/compose/compose.hpp"
#include "nilvo-sqlite/src/adapter/adapter.hpp"

#include <concepts>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo {

class PostgresAdapter;

template <>
inline constexpr std::string_view compose_type_name<SqliteAdapter> =
    "nilvo_compose::ComposeAdapter<nilvo_sqlite::SqliteAdapter>";
template <>
inline constexpr std::string_view compose_type_name<PostgresAdapter> =
    "nilvo_compose::ComposeAdapter<nilvo_postgres::PostgresAdapter>";

// What every database answers differently under composition: its own node
// paths, no attribute names listed, and the steps from its root and from
// its tables and rows taken by the database itself (none of their children
// can hold a graft, so its keyed reads and pushed filters give the answers
// of the bare mount).
struct RelationalComposeTraits {
  static std::string container_path(const RelationalAdapter& container, NodeId node) {
    return container.node_path(node);
  }
  static OriginRecord host_origin_record(const RelationalAdapter&, NodeId) { return {}; }
  static std::span<const std::string_view> metadata_names(const RelationalAdapter&, NodeId) { return {}; }
  static bool steps_in_container(const RelationalAdapter& container, NodeId node);
};

template <class C>
  requires std::derived_from<C, RelationalAdapter>
struct ComposeTraits<C> : RelationalComposeTraits {};

// A database composed as it is opened: `ComposeAdapter::new` and nothing set.
template <class C>
  requires std::derived_from<C, RelationalAdapter>
std::shared_ptr<ComposeAdapter<C>> compose_database(std::shared_ptr<const C> database) {
  return std::make_shared<ComposeAdapter<C>>(std::move(database));
}

}  // namespace nilvo
