#pragma once

// The vault's own small SQLite layer over "index.db": one read-write connection, and
// statements bound by position. A statement given back (out of scope) is reset and kept
// by its connection for the next use of the same SQL, since preparing costs more than
// most of the lookups run with it. Every failure is an index error carrying SQLite's message. Values only ever
// travel as bound parameters; the SQL texts are constants.

#include "pobrunsil/src/error/vault_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace nilvo::pobrunsil {

// How long a statement waits for another process's lock; tests shorten it.
inline int index_busy_timeout_ms = 5000;

class IndexConnection {
 public:
  IndexConnection() = default;
  explicit IndexConnection(sqlite3* handle) : handle_(handle) {}
  IndexConnection(IndexConnection&& other) noexcept
      : handle_(other.handle_), kept_(std::move(other.kept_)), scratch(std::move(other.scratch)) {
    other.handle_ = nullptr;
    other.kept_.clear();
  }
  IndexConnection& operator=(IndexConnection&& other) noexcept;
  IndexConnection(const IndexConnection&) = delete;
  IndexConnection& operator=(const IndexConnection&) = delete;
  ~IndexConnection();

  sqlite3* handle() const noexcept { return handle_; }
  // The connection's last failure as a vault error.
  VaultError failure() const;

 private:
  friend class IndexStatement;
  void finalize_kept() noexcept;

  sqlite3* handle_ = nullptr;
  // Statements given back, reset, by their SQL; one per text.
  std::vector<std::pair<std::string, sqlite3_stmt*>> kept_;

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
  IndexStatement(IndexStatement&& other) noexcept
      : connection_(other.connection_), statement_(other.statement_), sql_(std::move(other.sql_)),
        bind_failure_(other.bind_failure_) {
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
  IndexStatement(IndexConnection& connection, sqlite3_stmt* statement, std::string sql)
      : connection_(&connection), statement_(statement), sql_(std::move(sql)) {}
  IndexConnection* connection_;
  sqlite3_stmt* statement_;
  std::string sql_;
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
