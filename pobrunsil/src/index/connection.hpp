#pragma once

// The vault's own small SQLite layer over "index.db": one read-write connection, and
// statements prepared per call, bound by position and finalized when they go out of
// scope. Every failure is an index error carrying SQLite's message. Values only ever
// travel as bound parameters; the SQL texts are constants.

#include "pobrunsil/src/error/vault_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace nilvo::pobrunsil {

// How long a statement waits for another process's lock; tests shorten it.
inline int index_busy_timeout_ms = 5000;

class IndexConnection {
 public:
  IndexConnection() = default;
  explicit IndexConnection(sqlite3* handle) : handle_(handle) {}
  IndexConnection(IndexConnection&& other) noexcept : handle_(other.handle_), scratch(std::move(other.scratch)) {
    other.handle_ = nullptr;
  }
  IndexConnection& operator=(IndexConnection&& other) noexcept;
  IndexConnection(const IndexConnection&) = delete;
  IndexConnection& operator=(const IndexConnection&) = delete;
  ~IndexConnection();

  sqlite3* handle() const noexcept { return handle_; }
  // The connection's last failure as a vault error.
  VaultError failure() const;

 private:
  sqlite3* handle_ = nullptr;

 public:
  // A buffer the writers reuse for fact bodies.
  std::string scratch;
};

// Read-write, created when missing, no URI names (a "file:" path is opened from its
// directory), never through a symbolic link, no per-connection mutex, the busy timeout set.
std::expected<IndexConnection, VaultError> open_index_connection(std::string_view path);

// Runs a batch of statements.
std::expected<void, VaultError> run_batch(IndexConnection& connection, const char* sql);

class IndexStatement {
 public:
  static std::expected<IndexStatement, VaultError> prepare(IndexConnection& connection, std::string_view sql);
  IndexStatement(IndexStatement&& other) noexcept : connection_(other.connection_), statement_(other.statement_) {
    other.statement_ = nullptr;
  }
  IndexStatement(const IndexStatement&) = delete;
  IndexStatement& operator=(const IndexStatement&) = delete;
  IndexStatement& operator=(IndexStatement&&) = delete;
  ~IndexStatement();

  // Parameters count from 1; binding copies the bytes.
  IndexStatement& bind(int index, std::string_view text);
  IndexStatement& bind(int index, std::int64_t number);
  IndexStatement& bind(int index, std::optional<std::int64_t> number);
  IndexStatement& bind(int index, const std::optional<std::string_view>& text);

  // True with a row to read, false when done; the first bind failure shows here.
  std::expected<bool, VaultError> step();
  std::expected<void, VaultError> run();

  bool is_null(int column) const;
  std::string text(int column) const;
  std::int64_t integer(int column) const;

 private:
  IndexStatement(IndexConnection& connection, sqlite3_stmt* statement) : connection_(&connection), statement_(statement) {}
  IndexConnection* connection_;
  sqlite3_stmt* statement_;
  int bind_failure_ = 0;
};

// BEGIN IMMEDIATE … COMMIT; a transaction dropped without commit rolls back.
class IndexTransaction {
 public:
  static std::expected<IndexTransaction, VaultError> begin(IndexConnection& connection);
  IndexTransaction(IndexTransaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
  IndexTransaction(const IndexTransaction&) = delete;
  IndexTransaction& operator=(const IndexTransaction&) = delete;
  IndexTransaction& operator=(IndexTransaction&&) = delete;
  ~IndexTransaction();
  std::expected<void, VaultError> commit();

 private:
  explicit IndexTransaction(IndexConnection& connection) : connection_(&connection) {}
  IndexConnection* connection_;
};

}  // namespace nilvo::pobrunsil
