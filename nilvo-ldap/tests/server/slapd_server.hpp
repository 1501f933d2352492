#pragma once

// The throwaway slapd (slapd_server.py) and the hostile fake (ldap_fake.py)
// as children of the test process,
// started once per test program on free loopback ports and stopped when the
// program ends. The tests check the tools with NILVO_NEED_TOOL first; a
// server that does not start then fails them with its reason.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <sstream>
#include <string>

namespace nilvo::testing {

class SlapdServer {
 public:
  SlapdServer() {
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
  int port() const noexcept { return child_.port(); }
  int tls_port() const noexcept { return tls_port_; }
  std::string ca_file() const { return dir_ + "/ca.crt"; }

 private:
  LoopbackChild child_{"nilvo-ldap/tests/server/slapd_server.py"};
  std::string second_line_;
  int tls_port_ = 0;
  std::string dir_;
};

inline SlapdServer& slapd_server() {
  static SlapdServer running;
  return running;
}

// ldap_fake.py: answers a first request with the header of a 512 MiB message.
inline LoopbackChild& ldap_fake() {
  static LoopbackChild running{"nilvo-ldap/tests/server/ldap_fake.py"};
  return running;
}

}  // namespace nilvo::testing
