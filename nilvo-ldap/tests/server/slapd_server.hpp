#pragma once

// The throwaway slapd (slapd_server.py) and the scripted fake (ldap_script.py)
// as children of the test process,
// started once per test program on free loopback ports and stopped when the
// program ends. The tests check the tools with NILVO_NEED_TOOL first; a
// server that does not start then fails them with its reason.

#include "nilvo-engine/tests/source/loopback_child.hpp"

namespace nilvo::testing {

using SlapdServer = TlsServerChild;

inline SlapdServer& slapd_server() {
  static SlapdServer running{"nilvo-ldap/tests/server/slapd_server.py"};
  return running;
}

// ldap_script.py, its "ready" line read: a server that answers as the mode
// last written to it says ("ok" answered).
inline LoopbackChild& ldap_script() {
  static LoopbackChild running{"nilvo-ldap/tests/server/ldap_script.py"};
  static const bool ready = running.read_line() == "ready\n";
  (void)ready;
  return running;
}

}  // namespace nilvo::testing
