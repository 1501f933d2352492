#pragma once

// The fake Firebase service (firebase_server.py) as a child of the test
// process: scenarios written as one line each, the request log read back.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <string>

namespace nilvo::testing {

class FirebaseServer {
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
  // The requests since the last call, one JSON list.
  std::string log() {
    child_.write_line("log");
    std::string line = child_.read_line();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

 private:
  LoopbackChild child_{"nilvo-firebase/tests/server/firebase_server.py"};
};

// One server for the whole test program.
inline FirebaseServer& firebase_server() {
  static FirebaseServer running;
  return running;
}

}  // namespace nilvo::testing
