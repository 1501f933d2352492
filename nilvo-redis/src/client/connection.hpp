#pragma once

// One connection to a Redis server: connect (name resolution, TCP, the TLS
// handshake, AUTH and SELECT) and one command at a time.

#include "nilvo-redis/src/client/reply.hpp"
#include "nilvo-redis/src/client/url.hpp"

#include <chrono>
#include <expected>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

struct RedisOptions {
  // TCP connect and the TLS handshake together (name resolution is the
  // system resolver's own, with its own time-outs).
  std::chrono::milliseconds connect_timeout{30000};
  // Each wait for reply bytes; zero waits for ever.
  std::chrono::milliseconds read_timeout{120000};
};

class RedisConnection {
 public:
  RedisConnection(RedisConnection&&) noexcept;
  RedisConnection& operator=(RedisConnection&&) noexcept;
  ~RedisConnection();

  // The command with binary-safe arguments, sent in one write; the reply, or
  // a failure text: the server's error reply as it wrote it (the password
  // hidden, should it quote it), or a failure of
  // the connection (which closes it: later commands fail with "connection
  // closed after an earlier failure").
  std::expected<RedisReply, std::string> command(std::string_view name, std::span<const std::string_view> arguments);
  std::expected<RedisReply, std::string> command(std::string_view name,
                                                 std::initializer_list<std::string_view> arguments = {}) {
    return command(name, std::span<const std::string_view>(arguments.begin(), arguments.size()));
  }

  bool open() const noexcept;
  // "host:port".
  const std::string& endpoint() const noexcept;

  struct State;

 private:
  explicit RedisConnection(std::unique_ptr<State> state);
  friend std::expected<RedisConnection, std::string> connect_redis(const RedisUrl&, const RedisOptions&);

  std::unique_ptr<State> state_;
};

// Failures: "connecting to host:port: {why}", "TLS with host:port: {why}"
// (a failed certificate check says "certificate verification failed: {why}"),
// the server's reply to AUTH or SELECT as it wrote it, or a read failure.
std::expected<RedisConnection, std::string> connect_redis(const RedisUrl& url, const RedisOptions& options = {});
// The URL read first ("invalid URL: …").
std::expected<RedisConnection, std::string> connect_redis(std::string_view url, const RedisOptions& options = {});

}  // namespace nilvo
