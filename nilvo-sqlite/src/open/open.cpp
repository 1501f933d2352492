#include "nilvo-sqlite/src/open/open.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/src/loading/loading.hpp"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace nilvo {

namespace {

#define NILVO_SQLITE_FUNCTIONS(X) \
  X(sqlite3_busy_timeout) X(sqlite3_close_v2) X(sqlite3_db_config) X(sqlite3_errmsg) X(sqlite3_errstr) \
  X(sqlite3_extended_errcode) X(sqlite3_extended_result_codes) X(sqlite3_finalize) \
  X(sqlite3_hard_heap_limit64) X(sqlite3_open_v2) X(sqlite3_prepare_v2) X(sqlite3_progress_handler) X(sqlite3_reset) \
  X(sqlite3_step) X(sqlite3_stmt_busy)
NILVO_LIBRARY_TABLE(SqliteFunctions, NILVO_SQLITE_FUNCTIONS)

// libsqlite3, loaded on first use: open_sqlite_readonly loads it.
NILVO_LIBRARY_ACCESS(SqliteFunctions, sqlite_lib, "sqlite", "SQLite")

}  // namespace

namespace {
std::atomic<std::uint64_t> sqlite_steps_default{sqlite_step_budget};
}  // namespace

std::uint64_t default_sqlite_step_budget() noexcept { return sqlite_steps_default.load(std::memory_order_relaxed); }
void set_default_sqlite_step_budget(std::uint64_t steps) noexcept {
  sqlite_steps_default.store(steps, std::memory_order_relaxed);
}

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

// Counts the steps of the statement stepping now; a nonzero answer interrupts it.
int count_sqlite_steps(void* data) {
  const auto* connection = static_cast<const SqliteConnection*>(data);
  SqliteStepCount* count = connection->stepping();
  if (count == nullptr) return 0;
  count->steps += static_cast<std::uint64_t>(sqlite_steps_per_look);
  if (count->steps > count->budget) count->spent = true;
  return count->spent ? 1 : 0;
}

// Once per process; a smaller ceiling set by the host stays.
void limit_sqlite_memory() {
  static std::once_flag once;
  std::call_once(once, [] {
    const sqlite3_int64 current = sqlite_lib().sqlite3_hard_heap_limit64(-1);
    if (current <= 0 || current > sqlite_memory_bound) sqlite_lib().sqlite3_hard_heap_limit64(sqlite_memory_bound);
  });
}

// The library opens the database and the journals beside it with a blocking
// open and takes a device's size of 0 for an empty database: a named pipe there
// would hold the run for ever, a link to /dev/zero would read as no tables.
// Each that exists must be a regular file (a directory the library would
// call a disk I/O error).
// `name` is what the library is handed, `shown` the path as given.
std::optional<SqliteFailure> refuse_special_files(const std::string& name, std::string_view shown) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    struct stat info {};
    if (::stat((name + suffix).c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode)) continue;
    return SqliteFailure{std::string(shown) + suffix + ": " + std::string(not_regular_file_text), SQLITE_CANTOPEN};
  }
  return std::nullopt;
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
  if (auto refused = refuse_special_files(name, path)) return std::unexpected(std::move(*refused));
  const int opened = sqlite_lib().sqlite3_open_v2(name.c_str(), &handle, open_flags, nullptr);
  if (opened != SQLITE_OK) {
    SqliteFailure failure = sqlite_failure_of_handle(handle, opened);
    sqlite_lib().sqlite3_close_v2(handle);
    return std::unexpected(std::move(failure));
  }
  auto connection = std::make_shared<const SqliteConnection>(handle);
  sqlite_lib().sqlite3_extended_result_codes(handle, 1);
  sqlite_lib().sqlite3_busy_timeout(handle, 5000);
  // The connection outlives its handle's every call, so it can be the handler's data.
  sqlite_lib().sqlite3_progress_handler(handle, sqlite_steps_per_look, count_sqlite_steps,
                                        const_cast<SqliteConnection*>(connection.get()));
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
    : connection_(std::move(other.connection_)), statement_(std::exchange(other.statement_, nullptr)),
      count_(other.count_) {}

SqliteStatement::~SqliteStatement() { sqlite_lib().sqlite3_finalize(statement_); }

std::string sqlite_steps_refusal(std::uint64_t budget) {
  return "the statement took more than " + std::to_string(budget) + " steps";
}

std::expected<bool, SqliteFailure> SqliteStatement::step() const {
  if (count_.spent) return std::unexpected(SqliteFailure{sqlite_steps_refusal(count_.budget), SQLITE_INTERRUPT});
  // Not busy: this step begins a run, with the whole budget.
  if (sqlite_lib().sqlite3_stmt_busy(statement_) == 0) count_ = SqliteStepCount{.budget = connection_->step_budget()};
  // Statements nest (a row read while another statement is open): the outer
  // one's count comes back when this step returns.
  SqliteStepCount* outer = connection_->stepping();
  connection_->set_stepping(&count_);
  const int stepped = sqlite_lib().sqlite3_step(statement_);
  connection_->set_stepping(outer);
  if (stepped == SQLITE_ROW) return true;
  if (stepped == SQLITE_DONE) return false;
  if (count_.spent) return std::unexpected(SqliteFailure{sqlite_steps_refusal(count_.budget), SQLITE_INTERRUPT});
  return std::unexpected(last_sqlite_failure(*connection_));
}

void SqliteStatement::reset() const {
  sqlite_lib().sqlite3_reset(statement_);
  count_ = SqliteStepCount{.budget = connection_->step_budget()};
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
