#pragma once

// A blocking Bolt client driven on the calling thread: a pool of at most 16
// connections (plain TCP or TLS with the platform's roots and host-name
// checks), each negotiated as Bolt 5.2 to 5.0 or 4.4 and logged in with basic
// credentials. `run` sends one auto-commit statement without parameters to
// the configured database and pulls its records 200 at a time. Connecting
// (name lookup, TCP, TLS and the Bolt handshake) is bounded by a time-out;
// statements are not. A connection that saw a failure is reset before it is
// used again, or closed. Error texts are the client's own list ("connection
// error", "conversion error", "Neo4j error `CODE`: MESSAGE", ...); none holds
// the password.

#include "nilvo-memgraph/src/bolt/packstream.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct BoltOptions {
  std::string address;  // HOST:PORT
  std::string user;
  std::string password;
  std::string database;
  bool tls = false;
  std::size_t pool_size = 16;
  std::int64_t pull_size = 200;
  std::chrono::milliseconds connect_timeout{30000};
  // Each reply once logged in.
  std::chrono::milliseconds reply_timeout{120000};
};

inline constexpr std::size_t bolt_max_record = 1073741824;

struct BoltResult {
  std::vector<std::string> columns;
  std::vector<std::vector<BoltValue>> rows;

  // The row's value under this column name, or null.
  const BoltValue* cell(const std::vector<BoltValue>& row, std::string_view column) const;
};

class BoltConnection;

class BoltClient {
 public:
  explicit BoltClient(BoltOptions options);
  ~BoltClient();
  BoltClient(const BoltClient&) = delete;
  BoltClient& operator=(const BoltClient&) = delete;

  std::expected<BoltResult, std::string> run(std::string_view statement);
  std::size_t idle_connections() const noexcept { return idle_.size(); }

 private:
  std::expected<std::unique_ptr<BoltConnection>, std::string> acquire();
  void release(std::unique_ptr<BoltConnection> connection);

  BoltOptions options_;
  std::vector<std::unique_ptr<BoltConnection>> idle_;
};

}  // namespace nilvo
