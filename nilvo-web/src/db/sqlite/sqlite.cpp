/*
 * Answers page queries by running SQL on a SQLite connection and turning the rows into ids,
 * records and text. The fixed queries share one path: a prepared statement is taken out of the
 * cache or prepared, its parameters are bound, it is stepped, its columns are checked for type and
 * read, and it goes back for the next call with the same text. Lookups by a list of ids prepare
 * their own statements, because their text changes with the list's length. The cache changes
 * inside const methods without a lock here, so calls on one store have to run one after another.
 * Opening reads the sites first and builds the store from them.
 */
#include "nilvo-web/src/db/sqlite/sqlite.hpp"

#include "nilvo-web/src/url/url.hpp"

#include "nilvo-base/src/loading/loading.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace nilvo {

namespace {

// Calls below go through the table that sqlite_lib() gives, so a SQLite function needs an entry
// here before this code can call it that way.
#define NILVO_SQLITE_FUNCTIONS(X) \
  X(sqlite3_bind_int64) X(sqlite3_bind_parameter_count) X(sqlite3_bind_text64) X(sqlite3_clear_bindings) \
  X(sqlite3_column_bytes) X(sqlite3_column_double) X(sqlite3_column_int64) X(sqlite3_column_text) \
  X(sqlite3_column_type) X(sqlite3_reset)
NILVO_LIBRARY_TABLE(SqliteFunctions, NILVO_SQLITE_FUNCTIONS)

// libsqlite3, loaded by open_sqlite_readonly, which made the connection.
NILVO_LIBRARY_ACCESS(SqliteFunctions, sqlite_lib, "sqlite", "SQLite")

}  // namespace


namespace {


// The next row; a failed step (its step budget spent, a damaged page) fails
// the run rather than reading as fewer pages.
bool next_row(const SqliteStatement& statement) {
  // Three outcomes become two: after the error is recorded, a failed step looks like the end of
  // the rows, so a caller's loop stops and keeps what it has gathered so far.
  auto row = statement.step();
  if (!row) {
    record_source_error(sqlite_error_text(row.error()));
    return false;
  }
  return *row;
}

// `where` goes into the SQL as it stands, so callers pass fixed text and placeholders and bind the
// values. Both record queries share kPageColumns and so hand decode_page_row rows of the same
// shape.
std::string page_query(std::string_view where) {
  return "SELECT " + std::string(kPageColumns) + " FROM pages WHERE " + std::string(where);
}


}  // namespace

// Ask for the state before reading a value: SQLite converts a column on a mismatched read, and its
// reported type is undefined after that. A blob falls to `other`.
ColumnState SqliteRow::state(int column) const {
  switch (sqlite_lib().sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL:
      return ColumnState::null;
    case SQLITE_INTEGER:
      return ColumnState::integer;
    case SQLITE_FLOAT:
      return ColumnState::real;
    case SQLITE_TEXT:
      return ColumnState::text;
    default:
      return ColumnState::other;
  }
}

std::int64_t SqliteRow::integer(int column) const { return sqlite_lib().sqlite3_column_int64(statement_, column); }
double SqliteRow::real(int column) const { return sqlite_lib().sqlite3_column_double(statement_, column); }
std::string_view SqliteRow::text(int column) const {
  // The text call comes before the byte count, since it may convert the value to UTF-8 and the
  // count must describe the converted bytes. The view points into SQLite's memory and dies with
  // the next step or reset, so callers that keep the text copy it.
  const auto* bytes = reinterpret_cast<const char*>(sqlite_lib().sqlite3_column_text(statement_, column));
  return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite_lib().sqlite3_column_bytes(statement_, column)))
               : std::string_view();
}

bool bind_query_params(sqlite3_stmt* statement, std::span<const QueryParam> params) {
  // SQLite reads an unbound parameter as NULL, so a short list would run and quietly match the
  // wrong rows; the count check turns that into a failure.
  if (sqlite_lib().sqlite3_bind_parameter_count(statement) != static_cast<int>(params.size())) return false;
  for (std::size_t at = 0; at < params.size(); ++at) {
    // SQLite numbers its parameters from 1, so params[0] goes to slot 1.
    const int slot = static_cast<int>(at + 1);
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the parameter array need not
    // outlive the binding.
    const int rc = std::holds_alternative<std::int64_t>(params[at])
                       ? sqlite_lib().sqlite3_bind_int64(statement, slot, std::get<std::int64_t>(params[at]))
                       : sqlite_lib().sqlite3_bind_text64(statement, slot, std::get<std::string>(params[at]).data(),
                                             std::get<std::string>(params[at]).size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

SqliteStore::SqliteStore(SharedSqliteConnection connection, std::vector<SiteRecord> sites, std::string lowering)
    : connection_(std::move(connection)), sites_(std::move(sites)), lowering_(std::move(lowering)) {}
SqliteStore::SqliteStore(SqliteStore&&) noexcept = default;
SqliteStore::~SqliteStore() = default;

// The entry leaves the list while its statement is in use, so it can neither be evicted nor handed
// to a second caller. A nested request for the same SQL would prepare another statement.
std::unique_ptr<SqliteStatement> SqliteStore::take(std::string_view sql) const {
  for (auto at = cache_.begin(); at != cache_.end(); ++at) {
    if (at->sql != sql) continue;
    auto statement = std::move(at->statement);
    cache_.erase(at);
    return statement;
  }
  auto prepared = prepare_sqlite(connection_, sql);
  if (!prepared) return nullptr;
  ++prepared_;
  return std::make_unique<SqliteStatement>(std::move(*prepared));
}

void SqliteStore::give_back(std::string sql, std::unique_ptr<SqliteStatement> statement) const {
  statement->reset();
  // A reset keeps the bound values, so they are cleared separately; otherwise a cached statement
  // would hold on to its last texts.
  sqlite_lib().sqlite3_clear_bindings(statement->get());
  cache_.push_front({std::move(sql), std::move(statement)});
  // New entries go to the front, so the one dropped here is the one returned longest ago.
  if (cache_.size() > statement_cache_size) cache_.pop_back();
}

bool SqliteStore::read_first_row(std::string_view sql, std::span<const QueryParam> params,
                                 const std::function<void(sqlite3_stmt*)>& read) const {
  auto statement = take(sql);
  if (!statement) return false;
  bool found = false;
  if (bind_query_params(statement->get(), params)) {
    if (next_row(*statement)) {
      // `read` runs while the statement still stands on the row and has to copy what it wants,
      // because give_back resets the statement right after.
      read(statement->get());
      found = true;
    }
  }
  give_back(std::string(sql), std::move(statement));
  return found;
}

// A row whose first column is not an integer is skipped rather than converted. If a step fails
// midway, the ids read before it are still returned.
std::vector<PageId> SqliteStore::query_page_ids(std::string_view sql, std::span<const QueryParam> params) const {
  std::vector<PageId> out;
  auto statement = take(sql);
  if (!statement) return out;
  if (bind_query_params(statement->get(), params)) {
    while (true) {
      if (!next_row(*statement)) break;
      if (sqlite_lib().sqlite3_column_type(statement->get(), 0) == SQLITE_INTEGER)
        out.push_back(sqlite_lib().sqlite3_column_int64(statement->get(), 0));
    }
  }
  give_back(std::string(sql), std::move(statement));
  return out;
}

std::optional<PageId> SqliteStore::resolve_url(std::string_view url) const {
  // Without a '#', find gives npos and substr keeps the whole URL; "a#b" is cut to "a".
  const std::string cut(url.substr(0, url.find('#')));
  std::optional<PageId> found;
  const QueryParam exact[] = {cut};
  read_first_row(
      site_sql::url_exact,
      exact, [&](sqlite3_stmt* row) {
        if (sqlite_lib().sqlite3_column_type(row, 0) == SQLITE_INTEGER) found = sqlite_lib().sqlite3_column_int64(row, 0);
      });
  // The fallback below reads sites_.front(), which needs a non-empty list, so a store without
  // sites stops here.
  if (found || sites_.empty()) return found;
  const auto base = parse_url(sites_.front().base_url);
  const auto parsed = parse_url(cut);
  if (!base || !parsed) return std::nullopt;
  auto path = stored_path_for_url(*parsed, *base);
  if (!path) return std::nullopt;
  const QueryParam by_path[] = {std::int64_t{sites_.front().id}, std::move(*path)};
  read_first_row(site_sql::url_path,
                 by_path, [&](sqlite3_stmt* row) {
                   if (sqlite_lib().sqlite3_column_type(row, 0) == SQLITE_INTEGER) found = sqlite_lib().sqlite3_column_int64(row, 0);
                 });
  return found;
}

std::vector<PageId> SqliteStore::children(std::uint32_t site, PageContainer container,
                                          std::optional<PageId> parent) const {
  // In SQL nothing equals NULL, so a missing parent cannot be bound as a value; the top level has
  // its own statement with one parameter fewer.
  if (parent) {
    const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), *parent};
    return query_page_ids(
        site_sql::children_of, params);
  }
  const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container))};
  return query_page_ids(
      site_sql::children_top, params);
}

std::vector<PageId> SqliteStore::child_by_name(std::uint32_t site, PageContainer container,
                                               std::optional<PageId> parent, std::string_view name) const {
  if (parent) {
    const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), *parent, word_param(name)};
    return query_page_ids(
        site_sql::named_of,
        params);
  }
  const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), word_param(name)};
  return query_page_ids(
      site_sql::named_top,
      params);
}

std::vector<PageDepth> SqliteStore::descendants_of_kind(std::uint32_t site, PageContainer container,
                                                        std::optional<PageId> start, PageKind kind) const {
  std::vector<PageDepth> out;
  // Without a start page these values stand: the window opens at rank 0, ends at no_end, and
  // depths are counted from 0.
  std::int64_t start_rank = 0, start_depth = 0, end = site_sql::no_end;
  if (start) {
    bool decoded = false;
    const QueryParam at[] = {*start};
    read_first_row(site_sql::subtree_start, at, [&](sqlite3_stmt* row) {
      if (sqlite_lib().sqlite3_column_type(row, 0) != SQLITE_INTEGER || sqlite_lib().sqlite3_column_type(row, 1) != SQLITE_INTEGER) return;
      start_rank = sqlite_lib().sqlite3_column_int64(row, 0);
      start_depth = sqlite_lib().sqlite3_column_int64(row, 1);
      decoded = true;
    });
    // An unknown start page must give an empty list; going on with the defaults would search the
    // whole container.
    if (!decoded) return out;
    // If this query gives no integer, `end` stays no_end and the window has no upper bound of its
    // own.
    const QueryParam window[] = {std::int64_t{site}, word_param(page_container_word(container)), start_rank, start_depth};
    read_first_row(
        site_sql::subtree_end,
        window, [&](sqlite3_stmt* row) {
          if (sqlite_lib().sqlite3_column_type(row, 0) == SQLITE_INTEGER) end = sqlite_lib().sqlite3_column_int64(row, 0);
        });
  }
  constexpr std::string_view sql = site_sql::subtree_window;
  auto statement = take(sql);
  if (!statement) return out;
  const QueryParam params[] = {std::int64_t{site}, word_param(page_container_word(container)), word_param(page_kind_word(kind)),
                               start_rank, end};
  if (bind_query_params(statement->get(), params)) {
    // Depths are cut to their low 32 bits and subtracted unsigned, so the result is relative to
    // the start page: a start at depth 2 and a row at depth 5 give 3.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(start_depth));
    while (true) {
      if (!next_row(*statement)) break;
      sqlite3_stmt* at = statement->get();
      if (sqlite_lib().sqlite3_column_type(at, 0) != SQLITE_INTEGER || sqlite_lib().sqlite3_column_type(at, 1) != SQLITE_INTEGER) continue;
      const auto depth = static_cast<std::uint32_t>(static_cast<std::uint64_t>(sqlite_lib().sqlite3_column_int64(at, 1)));
      out.push_back({sqlite_lib().sqlite3_column_int64(at, 0), depth - low});
    }
  }
  give_back(std::string(sql), std::move(statement));
  return out;
}

std::optional<PageRecord> SqliteStore::page(PageId id) const {
  std::optional<PageRecord> out;
  const QueryParam params[] = {id};
  read_first_row(page_query("id = ?1"), params, [&](sqlite3_stmt* row) {
    if (auto decoded = decode_page_row(SqliteRow(row))) out = std::move(*decoded);
  });
  return out;
}

// Rows arrive in the order SQLite finds them, not in the order of `ids`, and an id repeated within
// one chunk gives its row once. A chunk that fails to prepare or bind is skipped and the next one
// still runs.
std::vector<PageRecord> SqliteStore::pages(std::span<const PageId> ids) const {
  std::vector<PageRecord> out;
  constexpr std::size_t kChunk = 2000;  // far below the library's variable limit
  for (std::size_t from = 0; from < ids.size(); from += kChunk) {
    // The last chunk may be shorter: 4,500 ids are read as 2,000, 2,000 and 500.
    const auto chunk = ids.subspan(from, std::min(kChunk, ids.size() - from));
    std::string placeholders;
    for (std::size_t at = 0; at < chunk.size(); ++at) placeholders += at == 0 ? "?" : ", ?";
    // This statement stays out of the cache, where texts of varying length would push out the
    // fixed queries.
    auto statement = prepare_sqlite(connection_, page_query("id IN (" + placeholders + ")"));
    if (!statement) continue;
    ++prepared_;
    std::vector<QueryParam> params(chunk.begin(), chunk.end());
    if (!bind_query_params(statement->get(), params)) continue;
    while (true) {
      if (!next_row(*statement)) break;
      if (auto decoded = decode_page_row(SqliteRow(statement->get()))) out.push_back(std::move(*decoded));
    }
  }
  return out;
}

std::optional<std::string> SqliteStore::html(PageId id) const {
  std::optional<std::string> out;
  const QueryParam params[] = {id};
  read_first_row(site_sql::page_html, params, [&](sqlite3_stmt* row) {
    if (sqlite_lib().sqlite3_column_type(row, 0) == SQLITE_TEXT) out = std::string(SqliteRow(row).text(0));
  });
  return out;
}

std::vector<PageId> SqliteStore::related(PageId id, PageRelation relation, bool reverse) const {
  const QueryParam params[] = {id};
  return query_page_ids(site_sql::related(relation, reverse), params);
}

std::expected<SqliteStore, std::string> open_sqlite_page_store(std::string_view path) {
  auto connection = open_sqlite_readonly(path);
  if (!connection) return std::unexpected(std::move(connection.error().message));
  auto statement = prepare_sqlite(*connection, kSitesQuery);
  if (!statement) return std::unexpected(std::move(statement.error().message));
  std::vector<SiteRecord> sites;
  std::string lowering;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error().message));
    if (!*row) break;
    auto site = decode_site_row(SqliteRow(statement->get()), lowering);
    // Unlike the page lists, which leave out a row that does not decode, one bad site row refuses
    // the whole open.
    if (!site) return std::unexpected("sites: " + site.error());
    sites.push_back(std::move(*site));
  }
  if (auto refused = check_site_ids(sites)) return std::unexpected(std::move(*refused));
  return SqliteStore(std::move(*connection), std::move(sites), std::move(lowering));
}

}  // namespace nilvo
