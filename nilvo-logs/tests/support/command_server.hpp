#pragma once

// A loopback fake of a log service run by the tests: its script prints its
// port, then "ready", then answers one line per command line ("log" giving
// the requests it recorded as one JSON list).

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace nilvo::testing {

class CommandServer {
 public:
  explicit CommandServer(std::string_view script) : child_(script) {
    ready_ = child_.port() > 0 && child_.read_line() == "ready\n";
  }

  bool ready() const noexcept { return ready_; }
  std::string endpoint() const { return child_.endpoint(); }

  // One command line; the answer without its line feed.
  std::string command(const std::string& line) {
    child_.write_line(line);
    std::string answer = child_.read_line();
    if (!answer.empty()) answer.pop_back();
    return answer;
  }
  // The requests since the last call, as the script recorded them.
  std::optional<Document> log() {
    auto log = read_json_document(command("log"));
    if (!log || !log->is(DocumentKind::Array)) return std::nullopt;
    return log;
  }

 private:
  LoopbackChild child_;
  bool ready_ = false;
};

}  // namespace nilvo::testing
