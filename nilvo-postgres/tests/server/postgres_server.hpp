#pragma once

// A throwaway PostgreSQL server (postgres_server.py) as a child of the test
// process: started once per test program on a free loopback port, stopped and
// removed when the program ends. Each test makes its own database.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

namespace nilvo::testing {

class PostgresServer {
 public:
  // Another script built on postgres_server.py may stand in (its commands a superset).
  explicit PostgresServer(std::string_view script = "nilvo-postgres/tests/server/postgres_server.py")
      : child_(script) {
    second_line_ = child_.read_line();
    while (!second_line_.empty() && second_line_.back() == '\n') second_line_.pop_back();
  }

  bool running() const noexcept { return child_.port() > 0; }
  // Why no server runs.
  const std::string& failure() const noexcept { return second_line_; }
  int port() const noexcept { return child_.port(); }
  const std::string& password() const noexcept { return second_line_; }

  // A new database with the statements run in it; empty, or the failure.
  std::string database(std::string_view name, std::string_view statements) {
    std::string failed = command("createdb " + std::string(name));
    if (failed.empty() && !statements.empty()) failed = sql(name, statements);
    return failed;
  }
  // Statements (one line) run in the database; empty, or the failure.
  std::string sql(std::string_view database, std::string_view statements) {
    std::string line = "sql " + std::string(database) + " " + std::string(statements);
    for (char& c : line)
      if (c == '\n') c = ' ';
    return command(line);
  }

  // The statements clients ran in the database since the last call, in order.
  std::vector<std::string> statements(std::string_view database) {
    std::vector<std::string> out;
    if (!child_.write_line("statements " + std::string(database))) return out;
    std::string answer = child_.read_line();
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    if (!answer.starts_with("ready")) return {"<" + answer + ">"};
    for (std::size_t start = 5; start < answer.size();) {
      const std::size_t end = std::min(answer.find('\t', start + 1), answer.size());
      out.push_back(answer.substr(start + 1, end - start - 1));
      start = end;
    }
    return out;
  }

  std::string uri(std::string_view database, std::string_view scheme = "postgresql") const {
    return std::string(scheme) + "://tester:" + password() + "@127.0.0.1:" + std::to_string(port()) + "/" +
           std::string(database);
  }
  std::string settings(std::string_view database) const {
    return "host=127.0.0.1 port=" + std::to_string(port()) + " user=tester password=" + password() +
           " dbname=" + std::string(database);
  }

  // One command line; empty, or the failure.
  std::string command(const std::string& line) {
    if (!child_.write_line(line)) return "the server is gone";
    std::string answer = child_.read_line();
    if (answer == "ready\n") return "";
    return answer.empty() ? "the server is gone" : answer;
  }

 private:
  LoopbackChild child_;
  std::string second_line_;
};

// One server for the whole test program.
inline PostgresServer& postgres_server() {
  static PostgresServer running;
  return running;
}

}  // namespace nilvo::testing
