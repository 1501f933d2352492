#pragma once

// The fake Sheets service (sheets_server.py) as a child of the test process,
// each scenario written as one line and acknowledged.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <string>

namespace nilvo::testing {

class SheetsServer {
 public:
  int port() const noexcept { return child_.port(); }
  std::string base() const { return child_.endpoint(); }

  // The scenario (JSON; its line feeds are sent as spaces), in force once
  // this returns.
  bool set_up(std::string scenario) {
    for (char& c : scenario)
      if (c == '\n') c = ' ';
    return child_.write_line(scenario) && child_.read_line() == "ready\n";
  }

 private:
  LoopbackChild child_{"nilvo-gsheet/tests/server/sheets_server.py"};
};

// One server for the whole test program.
inline SheetsServer& sheets_server() {
  static SheetsServer running;
  return running;
}

}  // namespace nilvo::testing
