#pragma once

// One read-only connection to a database file and the statements run on it.
// Database files come from outside, so every connection is opened the one safe
// way: read-only, the path never read as a URI, defensive mode on, schema
// functions untrusted, extension loading off, extended result codes, a busy
// wait of 5000 ms, temporary storage in memory only; the library's memory in
// the process is held to `sqlite_memory_bound`, and every run of a statement to
// a budget of the library's virtual machine steps (a view that never ends,
// whether or not it yields rows, stops there). Statements are prepared per call
// and finalized when their holder goes; nothing is cached.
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

// The steps one run of a statement may take, from its first step to its end,
// and how many steps go between two looks at the count.
// About five seconds of a recursive view; a whole read of the most rows the
// byte bound lets a table hold takes a tenth of it.
inline constexpr std::uint64_t sqlite_step_budget = std::uint64_t{1} << 28;
inline constexpr int sqlite_steps_per_look = 1000;

// The budget connections opened from now on start with: `sqlite_step_budget`
// unless set (tests make it small).
std::uint64_t default_sqlite_step_budget() noexcept;
void set_default_sqlite_step_budget(std::uint64_t steps) noexcept;

// The step count of the statement being stepped on a connection; the library
// calls back into it every `sqlite_steps_per_look` steps.
struct SqliteStepCount {
  std::uint64_t steps = 0;
  std::uint64_t budget = sqlite_step_budget;
  bool spent = false;
};

class SqliteConnection {
 public:
  explicit SqliteConnection(sqlite3* handle) noexcept : handle_(handle) {}
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection();

  sqlite3* handle() const noexcept { return handle_; }
  // The count of the statement stepping now; none between steps.
  SqliteStepCount* stepping() const noexcept { return stepping_; }
  void set_stepping(SqliteStepCount* count) const noexcept { stepping_ = count; }
  // The budget each statement prepared from now on gets (tests make it small).
  std::uint64_t step_budget() const noexcept { return step_budget_; }
  void set_step_budget(std::uint64_t steps) const noexcept { step_budget_ = steps; }

 private:
  sqlite3* handle_;
  mutable SqliteStepCount* stepping_ = nullptr;
  mutable std::uint64_t step_budget_ = default_sqlite_step_budget();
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
// refused: the library would open the name before it. So is a database, or a
// journal beside it ("-journal", "-wal", "-shm"), that is not a regular file
// ("PATH: not a regular file"): the library's open would wait on a named pipe
// and read a device as an empty database.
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
  // One step: true with a row, false at the end. A run (from the first step
  // after preparing, the end or a reset) past its step budget fails with
  // `sqlite_steps_refusal`, and so does every later step until a reset.
  std::expected<bool, SqliteFailure> step() const;
  // Back to before the first step (bindings kept), with the whole budget again.
  void reset() const;
  // The library's steps the current (or last) run took so far, counted to the
  // last look.
  std::uint64_t steps_taken() const noexcept { return count_.steps; }

 private:
  SharedSqliteConnection connection_;
  sqlite3_stmt* statement_;
  mutable SqliteStepCount count_;
};

// "the statement took more than {budget} steps".
std::string sqlite_steps_refusal(std::uint64_t budget);

std::expected<SqliteStatement, SqliteFailure> prepare_sqlite(const SharedSqliteConnection& connection,
                                                              std::string_view sql);

// The storage class's name as the library spells it ("INTEGER", "TEXT", …).
std::string_view sqlite_storage_class_name(int storage_class) noexcept;

}  // namespace nilvo
