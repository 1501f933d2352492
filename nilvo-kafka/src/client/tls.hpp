#pragma once

// The TLS client set-up over OpenSSL, and the TLS side of one socket.

#include "nilvo-kafka/src/client/settings.hpp"

#include <string>

namespace nilvo {

// The built-in roots plus the one CA of `ca_file` (PEM): a seam for the
// tests' own brokers, reachable from C++ only.
std::shared_ptr<const KafkaTls> kafka_tls_with_test_ca(const std::string& ca_file);

}  // namespace nilvo
