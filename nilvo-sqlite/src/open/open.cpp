#include "nilvo-sqlite/src/open/open.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace nilvo {

namespace {

#define NILVO_SQLITE_FUNCTIONS(X) \
  X(sqlite3_busy_timeout) X(sqlite3_close_v2) X(sqlite3_db_config) X(sqlite3_errmsg) X(sqlite3_errstr) \
  X(sqlite3_extended_errcode) X(sqlite3_extended_result_codes) X(sqlite3_finalize) \
  X(sqlite3_hard_heap_limit64) X(sqlite3_open_v2) X(sqlite3_prepare_v2) X(sqlite3_step)
NILVO_LIBRARY_TABLE(SqliteFunctions, NILVO_SQLITE_FUNCTIONS)

// libsqlite3, loaded on first use: open_sqlite_readonly loads it.
NILVO_LIBRARY_ACCESS(SqliteFunctions, sqlite_lib, "sqlite", "SQLite")

}  // namespace

SqliteConnection::~SqliteConnection() { sqlite_lib().sqlite3_close_v2(handle_); }

SqliteError sqlite_error(const SqliteFailure& failure) {
  return SqliteError::sqlite(
      ClientError(failure.message, "SqliteFailure(" + std::to_string(failure.code) + ")"));
}

std::string sqlite_error_text(const SqliteFailure& failure) { return "sqlite: " + failure.message; }

SqliteFailure last_sqlite_failure(const SqliteConnection& connection) {
  return SqliteFailure{sqlite_lib().sqlite3_errmsg(connection.handle()), sqlite_lib().sqlite3_extended_errcode(connection.handle())};
}

namespace {

SqliteFailure sqlite_failure_of_handle(sqlite3* handle, int code) {
  // Without a handle (out of memory) the library still names the code.
  const char* message = handle ? sqlite_lib().sqlite3_errmsg(handle) : sqlite_lib().sqlite3_errstr(code);
  return SqliteFailure{message ? message : sqlite_lib().sqlite3_errstr(code), handle ? sqlite_lib().sqlite3_extended_errcode(handle) : code};
}

// Once per process; a smaller ceiling set by the host stays.
void limit_sqlite_memory() {
  static std::once_flag once;
  std::call_once(once, [] {
    const sqlite3_int64 current = sqlite_lib().sqlite3_hard_heap_limit64(-1);
    if (current <= 0 || current > sqlite_memory_bound) sqlite_lib().sqlite3_hard_heap_limit64(sqlite_memory_bound);
  });
}

}  // namespace

std::expected<SharedSqliteConnection, SqliteFailure> open_sqlite_readonly(std::string_view path, int flags) {
  if (std::string error; sqlite_lib(error) == nullptr)
    return std::unexpected(SqliteFailure{std::move(error), SQLITE_CANTOPEN});
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(SqliteFailure{sqlite_lib().sqlite3_errstr(SQLITE_CANTOPEN), SQLITE_CANTOPEN});
  const int open_flags =
      (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI)) | SQLITE_OPEN_READONLY;
  sqlite3* handle = nullptr;
  // The library may be built to read every name beginning with "file:" as a
  // URI whatever the flags say (Debian's is); the same file named from its
  // directory never is.
  const std::string name = path.starts_with("file:") ? "./" + std::string(path) : std::string(path);
  const int opened = sqlite_lib().sqlite3_open_v2(name.c_str(), &handle, open_flags, nullptr);
  if (opened != SQLITE_OK) {
    SqliteFailure failure = sqlite_failure_of_handle(handle, opened);
    sqlite_lib().sqlite3_close_v2(handle);
    return std::unexpected(std::move(failure));
  }
  auto connection = std::make_shared<const SqliteConnection>(handle);
  sqlite_lib().sqlite3_extended_result_codes(handle, 1);
  sqlite_lib().sqlite3_busy_timeout(handle, 5000);
  // A file from outside may carry a schema written to harm: no writes to the
  // schema or to the file's pages through SQL, no functions with side effects
  // called from views or triggers, no extensions.
  int ignored = 0;
  if (sqlite_lib().sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored) != SQLITE_OK ||
      sqlite_lib().sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &ignored) != SQLITE_OK)
    return std::unexpected(last_sqlite_failure(*connection));
  // Stepped here rather than through exec: this reads nothing of the file yet.
  // Temporary tables and sorts stay in memory, never in a file beside or
  // outside the database, and the library's memory as a whole has a ceiling,
  // so a view that materialises without end fails as out of memory.
  limit_sqlite_memory();
  for (const char* pragma : {"PRAGMA trusted_schema = OFF", "PRAGMA temp_store = MEMORY"}) {
    auto statement = prepare_sqlite(connection, pragma);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto stepped = statement->step(); !stepped) return std::unexpected(std::move(stepped.error()));
  }
  return connection;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : connection_(std::move(other.connection_)), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement::~SqliteStatement() { sqlite_lib().sqlite3_finalize(statement_); }

std::expected<bool, SqliteFailure> SqliteStatement::step() const {
  const int stepped = sqlite_lib().sqlite3_step(statement_);
  if (stepped == SQLITE_ROW) return true;
  if (stepped == SQLITE_DONE) return false;
  return std::unexpected(last_sqlite_failure(*connection_));
}

std::expected<SqliteStatement, SqliteFailure> prepare_sqlite(const SharedSqliteConnection& connection,
                                                              std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite_lib().sqlite3_prepare_v2(connection->handle(), sql.data(), static_cast<int>(sql.size()),
                                          &statement, nullptr);
  if (prepared != SQLITE_OK) {
    sqlite_lib().sqlite3_finalize(statement);
    return std::unexpected(last_sqlite_failure(*connection));
  }
  return SqliteStatement(connection, statement);
}

std::string_view sqlite_storage_class_name(int storage_class) noexcept {
  switch (storage_class) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

}  // namespace nilvo
