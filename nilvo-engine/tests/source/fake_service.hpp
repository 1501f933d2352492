#pragma once

// A fake HTTP service of the tests (a script over fake_service.py) as a child
// of the test process: scenarios written as one line each, the request log
// read back as one JSON list.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <string>
#include <string_view>

namespace nilvo::testing {

class FakeService {
 public:
  explicit FakeService(std::string_view script) : child_(script) {}

  int port() const noexcept { return child_.port(); }
  std::string base() const { return child_.endpoint(); }

  // The scenario (JSON; its line feeds are sent as spaces), in force once
  // this returns; the log starts empty.
  bool set_up(std::string scenario) {
    for (char& c : scenario)
      if (c == '\n') c = ' ';
    return child_.write_line(scenario) && child_.read_line() == "ready\n";
  }
  // The requests since the last call.
  std::string log() {
    child_.write_line("log");
    std::string line = child_.read_line();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

 private:
  LoopbackChild child_;
};

}  // namespace nilvo::testing
