#pragma once

// One libpq connection and the statements run over it, shared by everything
// that speaks to a PostgreSQL server. A connection is made from the caller's
// target (a "postgres://" or "postgresql://" URI or "key=value" settings) with
// these settings unless the target gives its own: a connect time-out of 30
// seconds, TCP keepalives on; the client encoding is always UTF8, so every text
// arrives as UTF-8. TLS is libpq's own, its default sslmode "prefer"; a target
// asking "require" or "verify-full" gets it or fails. Statements wait for the
// server as long as it takes. The target is read into its settings first, a
// URI's password taken out before libpq reads the rest, and every setting goes
// to libpq by keyword, so that no text libpq parses or quotes holds the password.
// Messages are libpq's, without their final line feed; a quoted piece that may be
// part of the password is hidden as well, and the target itself is never put in one.
// Single-threaded: a connection runs one statement at a time.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace nilvo {

class PostgresConnection {
 public:
  explicit PostgresConnection(pg_conn* handle) noexcept : handle_(handle) {}
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  pg_conn* handle() const noexcept { return handle_; }

 private:
  pg_conn* handle_;
};
// Closed with its last holder.
using SharedPostgresConnection = std::shared_ptr<PostgresConnection>;

// A setting given after the target's own, overriding it ("sslmode", "disable").
using PostgresSetting = std::pair<std::string, std::string>;

// Connects and waits until the server accepts (or refuses) the login.
std::expected<SharedPostgresConnection, std::string> connect_postgres(std::string_view target,
                                                                      std::span<const PostgresSetting> extra = {});

// A connection from its parts, each handed to libpq by keyword and none
// expanded, so a host, database or user holding blanks, "=" or quotes is only
// that name. Without a password libpq's own lookup (PGPASSWORD, the password
// file) applies, as do its other environment defaults (PGSSLMODE, PGSSLROOTCERT
// …). The connect time-out is 30 seconds unless PGCONNECT_TIMEOUT names one.
struct PostgresParts {
  std::string host;
  std::uint16_t port = 5432;
  std::string database;
  std::string user;
  std::optional<std::string> password;
};
std::expected<SharedPostgresConnection, std::string> connect_postgres_parts(const PostgresParts& parts);

// One row of a result, its cells as the server sent them in text form.
struct PostgresRowView {
  const pg_result* result = nullptr;
  int row = 0;

  int columns() const noexcept;
  bool is_null(int column) const noexcept;
  std::string_view text(int column) const noexcept;
  std::uint32_t type_oid(int column) const noexcept;
};

// What a statement's rows go to, one at a time, in order; a text ends the
// statement with that failure.
using PostgresRowSink = std::function<std::expected<void, std::string>(const PostgresRowView& row)>;

// Runs the statement with text parameters ($1, $2, …) in single-row mode, so
// no whole result is ever held: each row reaches `sink` as it arrives. Fails
// with the server's (or the sink's) message; the connection is ready for the
// next statement either way.
std::expected<void, std::string> each_postgres_row(const SharedPostgresConnection& connection, const std::string& sql,
                                                   std::span<const std::string> parameters,
                                                   const PostgresRowSink& sink);

// The same with the simple query protocol and no parameters: the text may hold
// several statements, whose rows all reach `sink` in order; the first failure
// ends the batch.
std::expected<void, std::string> each_postgres_query_row(const SharedPostgresConnection& connection,
                                                         const std::string& sql, const PostgresRowSink& sink);

// Several statements in one text, their rows dropped.
std::expected<void, std::string> run_postgres_batch(const SharedPostgresConnection& connection, const std::string& sql);

// The statement's rows, every cell read as text (a NULL as empty).
std::expected<std::vector<std::vector<std::string>>, std::string> postgres_text_rows(
    const SharedPostgresConnection& connection, const std::string& sql, std::span<const std::string> parameters = {});

// libpq's message without its trailing line feeds.
std::string trimmed_postgres_message(std::string_view message);

}  // namespace nilvo
