#pragma once

// "index.db": a queryable copy of what the head's chain says, always rebuildable from the
// store. One row per entry (latest file-system metadata), the current blob and MIME type,
// the linked paths, every indexed fact with its body as compact JSON, and the one
// `vault_state` row naming the last state whose facts are all held.

#include "nilvo-base/src/value/value.hpp"
#include "pobrunsil/src/error/vault_error.hpp"
#include "pobrunsil/src/fact/fact.hpp"
#include "pobrunsil/src/index/connection.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::pobrunsil {

inline constexpr std::int64_t INDEX_SCHEMA_VERSION = 2;

// The schema batch and the drop batch, byte for byte as every index holds them.
extern const char* const index_schema_sql;
extern const char* const index_drop_sql;

std::expected<std::int64_t, VaultError> read_schema_version(IndexConnection& connection);
std::expected<void, VaultError> drop_index_tables(IndexConnection& connection);
// The first table, index, view or trigger that is not one of the index's own (a table of
// ours counts only with our columns), or absent: a database holding one belongs to
// another program and is neither dropped nor written.
std::expected<std::optional<std::string>, VaultError> foreign_schema_object(IndexConnection& connection);
// The schema batch, then the version written.
std::expected<void, VaultError> ensure_schema(IndexConnection& connection);

// One fact's rows, with the time of the state that listed it.
std::expected<void, VaultError> index_fact(IndexConnection& connection, const Fact& fact, std::int64_t state_ns);

// The member as a signed 64-bit integer; absent when missing, not a number, a fraction,
// or above the signed range.
std::optional<std::int64_t> fact_body_integer(const Document& body, std::string_view name);

// A `facts` row back into a fact: the id checked, the body read as JSON nested at most
// 128 levels and required to be an object; the kind as stored.
std::expected<Fact, VaultError> fact_from_row(std::string_view entry_id, std::string_view kind, std::string_view body);

struct IndexedHead {
  std::string head_hash;  // as stored
  std::int64_t fact_count = 0;
};

std::expected<std::optional<IndexedHead>, VaultError> read_indexed_head(IndexConnection& connection);
std::expected<void, VaultError> record_indexed_head(IndexConnection& connection, std::string_view head_hash,
                                                    std::int64_t state_ns, std::int64_t fact_count);

std::expected<bool, VaultError> entry_exists(IndexConnection& connection, std::string_view entry_id);
std::expected<std::optional<std::string>, VaultError> entry_for_path(IndexConnection& connection, std::string_view path);
// The entry's fact of that kind indexed last.
std::expected<std::optional<Fact>, VaultError> latest_fact(IndexConnection& connection, std::string_view entry_id,
                                                           std::string_view kind);

struct PathRow {
  std::string path;
  std::string entry_id;  // as stored, unparsed
};

// Rows whose path begins with `prefix`, character for character, ordered by path.
std::expected<std::vector<PathRow>, VaultError> paths_with_prefix(IndexConnection& connection, std::string_view prefix);

}  // namespace nilvo::pobrunsil
