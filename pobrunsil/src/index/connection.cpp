/*
 * Owns a runtime-loaded SQLite connection and hands out prepared statements and transactions as
 * scoped objects. Opening loads the library first, and the later calls go through the same
 * function table. A statement is prepared, bound, stepped and read; its destructor puts it back
 * into the connection's list, where the next prepare of the same text finds it. Statements and
 * transactions store the address of their connection object, so it must neither move nor be
 * destroyed while one of them is alive.
 */
#include "pobrunsil/src/index/connection.hpp"

#include "nilvo-base/src/loading/loading.hpp"

#include <sqlite3.h>

namespace nilvo::pobrunsil {

namespace {

// A function called through sqlite_lib() needs its name in this list.
#define NILVO_SQLITE_FUNCTIONS(X) \
  X(sqlite3_bind_int64) X(sqlite3_bind_null) X(sqlite3_bind_text64) X(sqlite3_busy_timeout) \
  X(sqlite3_close_v2) X(sqlite3_column_bytes) X(sqlite3_column_int64) X(sqlite3_column_text) \
  X(sqlite3_column_type) X(sqlite3_errmsg) X(sqlite3_errstr) X(sqlite3_exec) X(sqlite3_finalize) \
  X(sqlite3_open_v2) X(sqlite3_prepare_v2) X(sqlite3_step) X(sqlite3_reset) X(sqlite3_clear_bindings)
NILVO_LIBRARY_TABLE(SqliteFunctions, NILVO_SQLITE_FUNCTIONS)

// libsqlite3, loaded on first use: open_index_connection loads it.
NILVO_LIBRARY_ACCESS(SqliteFunctions, sqlite_lib, "sqlite", "SQLite")

}  // namespace


IndexConnection& IndexConnection::operator=(IndexConnection&& other) noexcept {
  if (this != &other) {
    // The old statements belong to the old handle, so they are finalized before it is closed and
    // replaced.
    finalize_kept();
    if (handle_ != nullptr) sqlite_lib().sqlite3_close_v2(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
    kept_ = std::move(other.kept_);
    // A moved-from vector has unspecified contents; a pointer left in it would be finalized a
    // second time by the other object.
    other.kept_.clear();
    scratch = std::move(other.scratch);
  }
  return *this;
}

void IndexConnection::finalize_kept() noexcept {
  for (auto& [sql, statement] : kept_) sqlite_lib().sqlite3_finalize(statement);
  kept_.clear();
}

IndexConnection::~IndexConnection() {
  // A statement left unfinalized would keep the closed connection alive.
  finalize_kept();
  if (handle_ != nullptr) sqlite_lib().sqlite3_close_v2(handle_);
}

// SQLite keeps one message per connection and later calls overwrite it, so this has to be read
// right after the call that failed.
VaultError IndexConnection::failure() const { return index_error(sqlite_lib().sqlite3_errmsg(handle_)); }

std::expected<IndexConnection, VaultError> open_index_connection(std::string_view path) {
  if (std::string error; sqlite_lib(error) == nullptr) return std::unexpected(index_error(error));
  // c_str() would end at the NUL, so "a\0b" would open the file "a".
  if (path.find('\0') != std::string_view::npos) return std::unexpected(index_error(sqlite_lib().sqlite3_errstr(SQLITE_CANTOPEN)));
  // The library may be built to read every name beginning with "file:" as a URI
  // whatever the flags say; the same file named from its directory never is.
  const std::string name = path.starts_with("file:") ? "./" + std::string(path) : std::string(path);
  sqlite3* handle = nullptr;
  const int opened =
      sqlite_lib().sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  // Wrapped before the result is checked, because a failed open usually still yields a handle that
  // must be closed.
  IndexConnection connection(handle);
  // The handle is null when SQLite could not allocate it; the message then comes from the result
  // code.
  if (opened != SQLITE_OK)
    return std::unexpected(index_error(handle != nullptr ? sqlite_lib().sqlite3_errmsg(handle) : sqlite_lib().sqlite3_errstr(opened)));
  if (sqlite_lib().sqlite3_busy_timeout(handle, index_busy_timeout_ms) != SQLITE_OK) return std::unexpected(connection.failure());
  return connection;
}

std::expected<void, VaultError> run_batch(IndexConnection& connection, const char* sql) {
  if (sqlite_lib().sqlite3_exec(connection.handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::unexpected(connection.failure());
  return {};
}

// The match is on the exact text, so SQL differing by one space is compiled and kept separately.
std::expected<IndexStatement, VaultError> IndexStatement::prepare(IndexConnection& connection, std::string_view sql) {
  auto& kept = connection.kept_;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->first != sql) continue;
    // Taken out while in use, so a second statement of the same text is prepared apart.
    IndexStatement taken(connection, it->second, std::move(it->first));
    kept.erase(it);
    return taken;
  }
  sqlite3_stmt* statement = nullptr;
  // The length is passed because a view need not end in a NUL. With no tail pointer requested,
  // text after the first statement is ignored.
  if (sqlite_lib().sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
    return std::unexpected(connection.failure());
  return IndexStatement(connection, statement, std::string(sql));
}

// A moved-from statement is null and gives nothing back. When two statements of the same SQL
// overlap, the first to end is kept and the second, finding its text in the list, is finalized.
IndexStatement::~IndexStatement() {
  if (statement_ == nullptr) return;
  // Reset, it holds no lock and no bound value; kept unless its text is kept already.
  sqlite_lib().sqlite3_reset(statement_);
  sqlite_lib().sqlite3_clear_bindings(statement_);
  auto& kept = connection_->kept_;
  for (const auto& [sql, statement] : kept) {
    if (sql == sql_) {
      sqlite_lib().sqlite3_finalize(statement_);
      return;
    }
  }
  kept.emplace_back(std::move(sql_), statement_);
}

IndexStatement& IndexStatement::bind(int index, std::string_view text) {
  // A view with a null data pointer binds SQL NULL, while "" binds empty text.
  const int bound = sqlite_lib().sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  // The first failure is remembered instead of returned, so calls can be chained; step() reports
  // it before running anything.
  if (bound != SQLITE_OK && bind_failure_ == 0) bind_failure_ = bound;
  return *this;
}

IndexStatement& IndexStatement::bind(int index, std::int64_t number) {
  const int bound = sqlite_lib().sqlite3_bind_int64(statement_, index, number);
  if (bound != SQLITE_OK && bind_failure_ == 0) bind_failure_ = bound;
  return *this;
}

IndexStatement& IndexStatement::bind(int index, std::optional<std::int64_t> number) {
  if (number) return bind(index, *number);
  const int bound = sqlite_lib().sqlite3_bind_null(statement_, index);
  if (bound != SQLITE_OK && bind_failure_ == 0) bind_failure_ = bound;
  return *this;
}

IndexStatement& IndexStatement::bind(int index, const std::optional<std::string_view>& text) {
  if (text) return bind(index, *text);
  const int bound = sqlite_lib().sqlite3_bind_null(statement_, index);
  if (bound != SQLITE_OK && bind_failure_ == 0) bind_failure_ = bound;
  return *this;
}

std::expected<bool, VaultError> IndexStatement::step() {
  // Uses the saved code, since a later successful bind may have replaced the connection's message.
  if (bind_failure_ != 0) return std::unexpected(index_error(sqlite_lib().sqlite3_errstr(bind_failure_)));
  const int stepped = sqlite_lib().sqlite3_step(statement_);
  if (stepped == SQLITE_ROW) return true;
  if (stepped == SQLITE_DONE) return false;
  return std::unexpected(connection_->failure());
}

// Steps to the end and discards rows, for SQL run for its effect.
std::expected<void, VaultError> IndexStatement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

// The column readers need a step() that returned true, and hold for that row until the next step.
bool IndexStatement::is_null(int column) const { return sqlite_lib().sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::string IndexStatement::text(int column) const {
  const auto* bytes = sqlite_lib().sqlite3_column_text(statement_, column);
  // Asked after column_text, which may convert the value and so change its byte count. SQL NULL
  // gives a null pointer and becomes an empty string; is_null tells the two apart.
  const int size = sqlite_lib().sqlite3_column_bytes(statement_, column);
  return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::int64_t IndexStatement::integer(int column) const { return sqlite_lib().sqlite3_column_int64(statement_, column); }

// IMMEDIATE takes the write lock here, so waiting for another writer happens before any work
// rather than at the first write.
std::expected<IndexTransaction, VaultError> IndexTransaction::begin(IndexConnection& connection) {
  if (auto begun = run_batch(connection, "BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  return IndexTransaction(connection);
}

IndexTransaction::~IndexTransaction() {
  // The result is dropped because a destructor cannot report it. The pointer is null after a
  // commit or a move.
  if (connection_ != nullptr) sqlite_lib().sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::expected<void, VaultError> IndexTransaction::commit() {
  IndexConnection* connection = connection_;
  auto committed = run_batch(*connection, "COMMIT");
  // Cleared only on success: a COMMIT that fails, for instance as busy, can leave the transaction
  // open, and the destructor then rolls it back. After a success commit() must not be called
  // again, as it would dereference null.
  if (committed) connection_ = nullptr;
  return committed;
}

}  // namespace nilvo::pobrunsil
