#pragma once

// The throwaway dovecot (dovecot_server.py) as a child of the test process,
// started once per test program on free loopback ports and stopped when the
// program ends. The tests check the tools with NILVO_NEED_TOOL first; a
// server that does not start then fails them with its reason.

#include "nilvo-engine/tests/source/loopback_child.hpp"

#include <cstdlib>
#include <string>

namespace nilvo::testing {

inline TlsServerChild& dovecot_server() {
  static TlsServerChild running{"nilvo-imap/tests/server/dovecot_server.py"};
  return running;
}

// A second one holding the large mail set (NILVO_DOVECOT_MAIL=large).
inline TlsServerChild& dovecot_large_server() {
  // The variable is set for the one start, in order, on the first call.
  static const bool marked = ::setenv("NILVO_DOVECOT_MAIL", "large", 1) == 0;
  static TlsServerChild running{"nilvo-imap/tests/server/dovecot_server.py"};
  static const bool cleared = ::unsetenv("NILVO_DOVECOT_MAIL") == 0 && marked;
  (void)cleared;
  return running;
}

// The account's URL over imap or imaps, with a path after the host part.
inline std::string dovecot_url(bool tls, const std::string& path = "") {
  const TlsServerChild& server = dovecot_server();
  return std::string(tls ? "imaps" : "imap") + "://127.0.0.1:" +
         std::to_string(tls ? server.tls_port() : server.port()) + "/" + path;
}

}  // namespace nilvo::testing
