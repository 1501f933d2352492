#include "nilvo-postgres/src/schema/schema.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace nilvo {

namespace {

constexpr const char* kTableListing =
    "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
    "AND table_type = 'BASE TABLE' ORDER BY table_name";
constexpr const char* kColumnListing =
    "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = 'public' "
    "AND table_name = $1 ORDER BY ordinal_position";
constexpr const char* kKeyListing =
    "SELECT kcu.column_name FROM information_schema.table_constraints tc "
    "JOIN information_schema.key_column_usage kcu ON tc.constraint_name = kcu.constraint_name "
    "AND tc.table_schema = kcu.table_schema AND tc.table_name = kcu.table_name "
    "WHERE tc.table_schema = 'public' AND tc.table_name = $1 AND tc.constraint_type = 'PRIMARY KEY' "
    "ORDER BY kcu.ordinal_position";
// The referenced table's schema is read too: a key into another schema would
// otherwise name a "public" table of the same name.
constexpr const char* kForeignKeyListing =
    "SELECT a.attname, cf.relname, af.attname FROM pg_catalog.pg_constraint con "
    "JOIN pg_catalog.pg_class c ON c.oid = con.conrelid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_catalog.pg_class cf ON cf.oid = con.confrelid "
    "JOIN pg_catalog.pg_namespace nf ON nf.oid = cf.relnamespace "
    "JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(conkey, confkey, ord) ON true "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.conkey "
    "JOIN pg_catalog.pg_attribute af ON af.attrelid = con.confrelid AND af.attnum = k.confkey "
    "WHERE con.contype = 'f' AND n.nspname = 'public' AND nf.nspname = 'public' AND c.relname = $1 "
    "ORDER BY con.oid, k.ord";

constexpr std::array<std::string_view, 9> kNativeTypes = {
    "real",    "text",     "bigint",    "boolean",          "integer",
    "smallint", "character", "double precision", "character varying",
};

std::optional<std::uint64_t> column_position(const TableSchema& table, std::string_view name) {
  const auto found = std::find(table.columns.begin(), table.columns.end(), name);
  if (found == table.columns.end()) return std::nullopt;
  return static_cast<std::uint64_t>(found - table.columns.begin());
}

}  // namespace

bool native_column_type(std::string_view data_type) {
  return std::find(kNativeTypes.begin(), kNativeTypes.end(), data_type) != kNativeTypes.end();
}

std::expected<PostgresSchema, std::string> read_postgres_schema(const SharedPostgresConnection& connection) {
  auto listed = postgres_text_rows(connection, kTableListing);
  if (!listed) return std::unexpected(std::move(listed.error()));
  PostgresSchema schema;
  schema.tables.reserve(listed->size());
  for (std::vector<std::string>& listed_row : *listed) {
    TableSchema table;
    table.name = std::move(listed_row.at(0));
    const std::string parameters[] = {table.name};
    auto columns = postgres_text_rows(connection, kColumnListing, parameters);
    if (!columns) return std::unexpected(std::move(columns.error()));
    std::vector<std::string> types;
    for (std::vector<std::string>& column : *columns) {
      table.columns.push_back(std::move(column.at(0)));
      types.push_back(std::move(column.at(1)));
    }
    auto keys = postgres_text_rows(connection, kKeyListing, parameters);
    if (!keys) return std::unexpected(std::move(keys.error()));
    if (keys->size() == 1) table.key_column = column_position(table, keys->front().at(0));
    auto references = postgres_text_rows(connection, kForeignKeyListing, parameters);
    if (!references) return std::unexpected(std::move(references.error()));
    for (std::vector<std::string>& reference_row : *references) {
      const auto from = column_position(table, reference_row.at(0));
      if (!from) continue;
      KeyReference reference;
      reference.target_table = std::move(reference_row.at(1));
      reference.column = *from;
      reference.target_column = std::move(reference_row.at(2));
      table.key_references.push_back(std::move(reference));
    }
    schema.tables.push_back(std::move(table));
    schema.column_types.push_back(std::move(types));
  }
  return schema;
}

}  // namespace nilvo
