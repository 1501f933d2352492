#pragma once

// One read-only connection to a database file and the statements run on it.
// Database files come from outside, so every connection is opened the one safe
// way: read-only, the path never read as a URI, defensive mode on, schema
// functions untrusted, extension loading off, extended result codes, a busy
// wait of 5000 ms, temporary storage in memory only; the library's memory in
// the process is held to `sqlite_memory_bound`. Statements are prepared per call and finalized when their
// holder goes; nothing is cached.
// Invariants: a `SqliteConnection` always holds an open handle; a statement
// never outlives the connection it was prepared on (it holds a share of it).

#include "nilvo-sqlite/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace nilvo {

// The ceiling on the library's memory in this process (its hard heap limit),
// set at the first open unless the host set a smaller one.
inline constexpr std::int64_t sqlite_memory_bound = std::int64_t{1} << 30;

class SqliteConnection {
 public:
  explicit SqliteConnection(sqlite3* handle) noexcept : handle_(handle) {}
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection();

  sqlite3* handle() const noexcept { return handle_; }

 private:
  sqlite3* handle_;
};
using SharedSqliteConnection = std::shared_ptr<const SqliteConnection>;

// A failure of the library: its message and its extended result code.
struct SqliteFailure {
  std::string message;
  int code = 0;
};

// The failure as the source's error: "sqlite: {}" with the message as its cause.
SqliteError sqlite_error(const SqliteFailure& failure);
// "sqlite: {}" around the message: how a failed whole read is told.
std::string sqlite_error_text(const SqliteFailure& failure);
// The connection's last failure.
SqliteFailure last_sqlite_failure(const SqliteConnection& connection);

// Opens the file read-only with the settings above. `flags` are further open
// flags of the library's (a page store may ask for a private cache, say); the
// write, create and URI flags among them are dropped, so the open stays
// read-only and the path is always a file name. A path holding a NUL byte is
// refused: the library would open the name before it.
std::expected<SharedSqliteConnection, SqliteFailure> open_sqlite_readonly(std::string_view path, int flags = 0);

// One prepared statement; finalized when this goes.
class SqliteStatement {
 public:
  SqliteStatement(SharedSqliteConnection connection, sqlite3_stmt* statement) noexcept
      : connection_(std::move(connection)), statement_(statement) {}
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  SqliteStatement(const SqliteStatement&) = delete;
  ~SqliteStatement();

  sqlite3_stmt* get() const noexcept { return statement_; }
  // One step: true with a row, false at the end.
  std::expected<bool, SqliteFailure> step() const;

 private:
  SharedSqliteConnection connection_;
  sqlite3_stmt* statement_;
};

std::expected<SqliteStatement, SqliteFailure> prepare_sqlite(const SharedSqliteConnection& connection,
                                                              std::string_view sql);

// The storage class's name as the library spells it ("INTEGER", "TEXT", …).
std::string_view sqlite_storage_class_name(int storage_class) noexcept;

}  // namespace nilvo
