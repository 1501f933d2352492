#pragma once

// The throwaway dovecot (dovecot_server.py) as a child of the test process,
// started once per test program on free loopback ports and stopped when the
// program ends. The tests check the tools with NILVO_NEED_TOOL first; a
// server that does not start then fails them with its reason.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <sstream>
#include <string>

namespace nilvo::testing {

class DovecotServer {
 public:
  DovecotServer() {
    second_line_ = child_.read_line();
    while (!second_line_.empty() && second_line_.back() == '\n') second_line_.pop_back();
    if (running()) {
      std::istringstream fields(second_line_);
      fields >> tls_port_ >> dir_;
    }
  }

  bool running() const noexcept { return child_.port() > 0; }
  // Why no server runs.
  const std::string& failure() const noexcept { return second_line_; }
  std::string url(bool tls, const std::string& path = "") const {
    return std::string(tls ? "imaps" : "imap") + "://127.0.0.1:" + std::to_string(tls ? tls_port_ : child_.port()) +
           "/" + path;
  }
  std::string ca_file() const { return dir_ + "/ca.crt"; }

 private:
  LoopbackChild child_{"nilvo-imap/tests/server/dovecot_server.py"};
  std::string second_line_;
  int tls_port_ = 0;
  std::string dir_;
};

inline DovecotServer& dovecot_server() {
  static DovecotServer running;
  return running;
}

}  // namespace nilvo::testing
