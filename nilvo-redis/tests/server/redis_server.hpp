#pragma once

// The throwaway Redis server (redis_server.py) and the hostile fake
// (resp_fake.py) as children of the test process, each started once per test
// program on free loopback ports and stopped when the program ends.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <sstream>
#include <string>
#include <string_view>

namespace nilvo::testing {

class RedisServer {
 public:
  RedisServer() {
    second_line_ = child_.read_line();
    while (!second_line_.empty() && second_line_.back() == '\n') second_line_.pop_back();
    if (running()) {
      std::istringstream fields(second_line_);
      fields >> tls_port_ >> dir_ >> password_;
    }
  }

  bool running() const noexcept { return child_.port() > 0; }
  // Why no server runs.
  const std::string& failure() const noexcept { return second_line_; }
  int port() const noexcept { return child_.port(); }
  int tls_port() const noexcept { return tls_port_; }
  const std::string& password() const noexcept { return password_; }
  std::string ca_file() const { return dir_ + "/ca.crt"; }

  // A line run by redis-cli as its input; empty, or the failure.
  std::string cli(std::string_view line) {
    if (!child_.write_line(line)) return "the server is gone";
    std::string answer = child_.read_line();
    if (answer == "ready\n") return "";
    return answer.empty() ? "the server is gone" : answer;
  }

 private:
  LoopbackChild child_{"nilvo-redis/tests/server/redis_server.py"};
  std::string second_line_;
  int tls_port_ = 0;
  std::string dir_;
  std::string password_;
};

inline RedisServer& redis_server() {
  static RedisServer running;
  return running;
}

inline LoopbackChild& resp_fake() {
  static LoopbackChild running{"nilvo-redis/tests/server/resp_fake.py"};
  return running;
}

}  // namespace nilvo::testing
