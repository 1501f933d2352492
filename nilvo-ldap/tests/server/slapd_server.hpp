#pragma once

// The throwaway slapd (slapd_server.py) and the hostile fake (ldap_fake.py)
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

// ldap_fake.py: answers a first request with the header of a 512 MiB message.
inline LoopbackChild& ldap_fake() {
  static LoopbackChild running{"nilvo-ldap/tests/server/ldap_fake.py"};
  return running;
}

}  // namespace nilvo::testing
