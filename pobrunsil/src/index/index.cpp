/*
 * Projects facts into SQLite tables and answers queries from them. index_fact appends a fact to
 * the `facts` log and then, for four known kinds, updates the tables holding current values, so
 * facts must arrive in chain order for the latest one to win. The readers prepare a constant SQL
 * text, bind, step and copy the columns out, reporting a missing row as an absent value or false
 * rather than an error. Nothing here opens a transaction, so the rows of a fact, or of a whole
 * state with its head, are atomic only inside one held by the caller.
 */
#include "pobrunsil/src/index/index.hpp"

#include "pobrunsil/src/json/json.hpp"

namespace nilvo::pobrunsil {

// IF NOT EXISTS lets the batch run on a database that already has these tables, but it does not
// alter them: a changed column takes effect only after a drop. The CHECK limits `vault_state` to
// one row. `blob_hash` and `mime_type` may be NULL because either kind of fact can come first for
// an entry. `seq` records indexing order, and AUTOINCREMENT keeps a number from being used again
// after deletion.
const char* const index_schema_sql = R"(
CREATE TABLE IF NOT EXISTS entries (
    id TEXT PRIMARY KEY,
    fs_ctime_ns INTEGER,
    fs_mtime_ns INTEGER,
    fs_birthtime_ns INTEGER,
    fs_mode INTEGER,
    source_path TEXT,
    ingested_at_ns INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS entry_current_blob (
    entry_id TEXT PRIMARY KEY REFERENCES entries(id),
    blob_hash TEXT,
    size INTEGER,
    mime_type TEXT,
    set_at_ns INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS paths (
    path TEXT PRIMARY KEY,
    entry_id TEXT NOT NULL,
    added_at_ns INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS vault_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    head_hash TEXT NOT NULL,
    head_updated_at_ns INTEGER NOT NULL,
    fact_count INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS facts (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    body TEXT NOT NULL,
    state_ns INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_entry_current_blob_hash
    ON entry_current_blob(blob_hash);
CREATE INDEX IF NOT EXISTS idx_paths_entry_id ON paths(entry_id);
CREATE INDEX IF NOT EXISTS idx_facts_kind ON facts(kind, seq);
CREATE INDEX IF NOT EXISTS idx_facts_entry_kind ON facts(entry_id, kind, seq);
)";

// `entry_current_blob` refers to `entries`, so it is dropped before it. The indexes go with their
// tables.
const char* const index_drop_sql = R"(DROP TABLE IF EXISTS entry_current_blob;
         DROP TABLE IF EXISTS paths;
         DROP TABLE IF EXISTS vault_state;
         DROP TABLE IF EXISTS facts;
         DROP TABLE IF EXISTS entries;)";

namespace {

// IGNORE leaves an existing row alone, so `ingested_at_ns` stays at the state time of the entry's
// first indexed fact.
constexpr std::string_view insert_entry_sql = "INSERT OR IGNORE INTO entries (id, ingested_at_ns) VALUES (?1, ?2)";
constexpr std::string_view insert_fact_sql =
    "INSERT INTO facts (entry_id, kind, body, state_ns) VALUES (?1, ?2, ?3, ?4)";
// `path` is the primary key, so linking a path that another entry holds moves it to the new entry.
constexpr std::string_view insert_path_sql = R"(INSERT OR REPLACE INTO paths (path, entry_id, added_at_ns)
                     VALUES (?1, ?2, ?3))";
// The entry has to match too: if "a" went from entry X to entry Y, a later unlink from X deletes
// nothing and Y keeps the path.
constexpr std::string_view delete_path_sql = "DELETE FROM paths WHERE path = ?1 AND entry_id = ?2";
// On conflict only the type changes; blob, size and `set_at_ns` stay, so a new MIME type does not
// alter the time recorded for the blob.
constexpr std::string_view mime_upsert_sql = R"(INSERT INTO entry_current_blob (entry_id, mime_type, set_at_ns)
                 VALUES (?1, ?2, ?3)
                 ON CONFLICT(entry_id) DO UPDATE SET mime_type = excluded.mime_type)";
// A member the fact lacks is bound as NULL, and COALESCE then keeps the stored value. With mode
// 420 stored, a fact giving just `mtime_ns` leaves 420 in place.
constexpr std::string_view metadata_update_sql = R"(UPDATE entries SET
                     fs_ctime_ns = COALESCE(?2, fs_ctime_ns),
                     fs_mtime_ns = COALESCE(?3, fs_mtime_ns),
                     fs_birthtime_ns = COALESCE(?4, fs_birthtime_ns),
                     fs_mode = COALESCE(?5, fs_mode),
                     source_path = COALESCE(?6, source_path)
                 WHERE id = ?1)";
// `mime_type` is not listed in the update, so it survives a change of blob.
constexpr std::string_view blob_upsert_sql = R"(INSERT INTO entry_current_blob (entry_id, blob_hash, size, set_at_ns)
                 VALUES (?1, ?2, ?3, ?4)
                 ON CONFLICT(entry_id) DO UPDATE SET
                     blob_hash = excluded.blob_hash,
                     size = excluded.size,
                     set_at_ns = excluded.set_at_ns)";
constexpr std::string_view read_head_sql = "SELECT head_hash, fact_count FROM vault_state WHERE id = 1";
constexpr std::string_view record_head_sql = R"(INSERT OR REPLACE INTO vault_state (id, head_hash, head_updated_at_ns, fact_count)
         VALUES (1, ?1, ?2, ?3))";
constexpr std::string_view entry_exists_sql = "SELECT 1 FROM entries WHERE id = ?1";
constexpr std::string_view entry_for_path_sql = "SELECT entry_id FROM paths WHERE path = ?1";
// Newest means highest `seq`, the last one indexed, not the greatest `state_ns`.
// `idx_facts_entry_kind` covers both the filter and the order.
constexpr std::string_view latest_fact_sql = R"(SELECT entry_id, kind, body FROM facts
             WHERE entry_id = ?1 AND kind = ?2
             ORDER BY seq DESC LIMIT 1)";
// Compared through substr rather than LIKE, which would treat % and _ as wildcards and ignore
// ASCII case. The match is by characters, not path segments: "ab" also finds "abc/d".
constexpr std::string_view paths_with_prefix_sql = R"(SELECT path, entry_id FROM paths
         WHERE substr(path, 1, ?1) = ?2 ORDER BY path)";

// A missing member and one of another type look the same to the caller.
std::optional<std::string_view> body_string(const Document& body, std::string_view name) {
  const Document* value = json_member(body, name);
  if (value == nullptr || !value->is(DocumentKind::String)) return std::nullopt;
  return value->as_string();
}

std::optional<bool> body_boolean(const Document& body, std::string_view name) {
  const Document* value = json_member(body, name);
  if (value == nullptr || !value->is(DocumentKind::Boolean)) return std::nullopt;
  return value->as_bool();
}

// Characters, not bytes: SQLite's substr counts the text's code points.
std::int64_t code_points(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "é/" is C3 A9 2F: A9 masks to
  // 0x80, so the count is 2, not 3.
  std::int64_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Binds the arguments in order as ?1, ?2 and so on; the comma fold runs left to right, so argument
// order must follow the SQL. An empty optional becomes NULL. Callers wrap a std::string in a
// string_view because it would otherwise convert equally well to the optional text overload.
std::expected<void, VaultError> run(IndexConnection& connection, std::string_view sql, auto&&... parameters) {
  auto statement = IndexStatement::prepare(connection, sql);
  if (!statement) return std::unexpected(statement.error());
  int index = 0;
  (statement->bind(++index, parameters), ...);
  return statement->run();
}

}  // namespace

std::expected<std::int64_t, VaultError> read_schema_version(IndexConnection& connection) {
  auto statement = IndexStatement::prepare(connection, "PRAGMA user_version");
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // SQLite reports 0 for a database whose version was never set.
  return *row ? statement->integer(0) : 0;
}

std::expected<std::optional<std::string>, VaultError> foreign_schema_object(IndexConnection& connection) {
  // Names and order must equal the columns declared in `index_schema_sql`; a column changed there
  // but not here would make the index's own table count as foreign.
  static constexpr std::pair<std::string_view, std::string_view> own_tables[] = {
      {"entries", "id,fs_ctime_ns,fs_mtime_ns,fs_birthtime_ns,fs_mode,source_path,ingested_at_ns"},
      {"entry_current_blob", "entry_id,blob_hash,size,mime_type,set_at_ns"},
      {"paths", "path,entry_id,added_at_ns"},
      {"vault_state", "id,head_hash,head_updated_at_ns,fact_count"},
      {"facts", "seq,entry_id,kind,body,state_ns"},
  };
  static constexpr std::string_view own_indexes[] = {"idx_entry_current_blob_hash", "idx_paths_entry_id", "idx_facts_kind",
                                                     "idx_facts_entry_kind"};
  // The inner ORDER BY cid lists columns as declared, so the joined text can be compared with
  // `own_tables` directly.
  auto statement = IndexStatement::prepare(connection, R"(SELECT type, name,
      (SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info(m.name) ORDER BY cid))
      FROM sqlite_master AS m ORDER BY rowid)");
  if (!statement) return std::unexpected(statement.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::nullopt;
    const std::string type = statement->text(0), name = statement->text(1), columns = statement->text(2);
    // SQLite's own: the AUTOINCREMENT counter, automatic indexes, statistics.
    if (name.starts_with("sqlite_")) continue;
    // Stays false for views and triggers, which match neither branch. A table needs its name and
    // columns to match, an index just its name.
    bool own = false;
    if (type == "table")
      for (const auto& [table, expected] : own_tables) own = own || (name == table && columns == expected);
    else if (type == "index")
      for (std::string_view index : own_indexes) own = own || name == index;
    // Gives the caller a readable name, such as "view 'recent'".
    if (!own) return type + " '" + name + "'";
  }
}

std::expected<void, VaultError> drop_index_tables(IndexConnection& connection) {
  return run_batch(connection, index_drop_sql);
}

std::expected<void, VaultError> ensure_schema(IndexConnection& connection) {
  if (auto created = run_batch(connection, index_schema_sql); !created) return created;
  // The version goes last, so a failed batch does not mark the database as current. The literal
  // repeats INDEX_SCHEMA_VERSION and must change with it.
  return run_batch(connection, "PRAGMA user_version = 2");
}

std::optional<std::int64_t> fact_body_integer(const Document& body, std::string_view name) {
  const Document* value = json_member(body, name);
  // Unsigned holds only values above the signed range; Float is no integer.
  if (value == nullptr || !value->is(DocumentKind::Integer)) return std::nullopt;
  return value->as_int();
}

std::expected<void, VaultError> index_fact(IndexConnection& connection, const Fact& fact, std::int64_t state_ns) {
  const std::string id = entry_id_text(fact.entry);
  // The entry row comes first: the metadata UPDATE changes nothing without one, and
  // `entry_current_blob` refers to it.
  if (auto inserted = run(connection, insert_entry_sql, std::string_view(id), state_ns); !inserted) return inserted;
  // The connection's buffer keeps its capacity from fact to fact, which spares an allocation per
  // body. Binding copies the text, so reuse by the next fact does not disturb it.
  std::string& body = connection.scratch;
  body.clear();
  append_document_compact_json(fact.body, body, JsonEscapes::Short);
  // Every fact is logged, whatever its kind and even when its members turn out unusable below.
  if (auto inserted = run(connection, insert_fact_sql, std::string_view(id), std::string_view(fact.kind),
                          std::string_view(body), state_ns);
      !inserted)
    return inserted;

  const Document& members = fact.body;
  if (fact.kind == "core/path") {
    const auto path = body_string(members, "path");
    const auto linked = body_boolean(members, "linked");
    // A fact without a text path and a boolean `linked` succeeds but leaves `paths` unchanged.
    if (!path || !linked) return {};
    if (*linked) return run(connection, insert_path_sql, *path, std::string_view(id), state_ns);
    return run(connection, delete_path_sql, *path, std::string_view(id));
  }
  if (fact.kind == "core/mime") {
    const auto mime = body_string(members, "mime_type");
    if (!mime) return {};
    return run(connection, mime_upsert_sql, std::string_view(id), *mime, state_ns);
  }
  if (fact.kind == "core/fs-metadata") {
    // No member is required here; when all are absent the update keeps every stored value.
    return run(connection, metadata_update_sql, std::string_view(id), fact_body_integer(members, "ctime_ns"),
               fact_body_integer(members, "mtime_ns"), fact_body_integer(members, "birthtime_ns"),
               fact_body_integer(members, "mode"), body_string(members, "source_path"));
  }
  if (fact.kind == "core/blob-ref") {
    const auto blob = body_string(members, "blob");
    const auto size = fact_body_integer(members, "size");
    // Hash and size are taken together or not at all, so a new hash is not paired with an old
    // size.
    if (!blob || !size) return {};
    return run(connection, blob_upsert_sql, std::string_view(id), *blob, *size, state_ns);
  }
  // Other kinds have just their `facts` row and are read back through latest_fact.
  return {};
}

// Checks stored text again instead of assuming it is well formed; a bad id, bad JSON or a
// non-object body becomes an error.
std::expected<Fact, VaultError> fact_from_row(std::string_view entry_id, std::string_view kind, std::string_view body) {
  auto entry = parse_entry_id(entry_id);
  if (!entry) return std::unexpected(entry.error());
  auto document = read_json_strict(body, true);
  if (!document) return std::unexpected(VaultError::index("fact body from JSON: " + document.error()));
  if (!document->is(DocumentKind::Object)) return std::unexpected(VaultError::index("fact body is not an object"));
  return Fact{std::string(kind), std::move(*document), *entry};
}

std::expected<std::optional<IndexedHead>, VaultError> read_indexed_head(IndexConnection& connection) {
  auto statement = IndexStatement::prepare(connection, read_head_sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  // No head has been recorded since the tables were created, which differs from a recorded head
  // with zero facts.
  if (!*row) return std::nullopt;
  return IndexedHead{statement->text(0), statement->integer(1)};
}

std::expected<void, VaultError> record_indexed_head(IndexConnection& connection, std::string_view head_hash,
                                                    std::int64_t state_ns, std::int64_t fact_count) {
  // Replaces the single row. Recorded in the same transaction as the facts it counts, it cannot
  // name a state whose rows are missing.
  return run(connection, record_head_sql, head_hash, state_ns, fact_count);
}

std::expected<bool, VaultError> entry_exists(IndexConnection& connection, std::string_view entry_id) {
  auto statement = IndexStatement::prepare(connection, entry_exists_sql);
  if (!statement) return std::unexpected(statement.error());
  // Whether a row came back is the answer itself; a failed bind surfaces as the step's error.
  return statement->bind(1, entry_id).step();
}

std::expected<std::optional<std::string>, VaultError> entry_for_path(IndexConnection& connection, std::string_view path) {
  auto statement = IndexStatement::prepare(connection, entry_for_path_sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->bind(1, path).step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  return statement->text(0);
}

std::expected<std::optional<Fact>, VaultError> latest_fact(IndexConnection& connection, std::string_view entry_id,
                                                           std::string_view kind) {
  auto statement = IndexStatement::prepare(connection, latest_fact_sql);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->bind(1, entry_id).bind(2, kind).step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  auto fact = fact_from_row(statement->text(0), statement->text(1), statement->text(2));
  if (!fact) return std::unexpected(fact.error());
  return std::optional<Fact>(std::move(*fact));
}

std::expected<std::vector<PathRow>, VaultError> paths_with_prefix(IndexConnection& connection, std::string_view prefix) {
  auto statement = IndexStatement::prepare(connection, paths_with_prefix_sql);
  if (!statement) return std::unexpected(statement.error());
  // ?1 is the length in characters and ?2 the text: "é/" binds 2 and "é/". An empty prefix binds 0
  // and "", and substr then gives "" for each row, so all paths match.
  statement->bind(1, code_points(prefix)).bind(2, prefix);
  std::vector<PathRow> rows;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return rows;
    // Both columns are copied before the next step, which invalidates the row.
    rows.push_back({statement->text(0), statement->text(1)});
  }
}

}  // namespace nilvo::pobrunsil
