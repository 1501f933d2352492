#pragma once

// The ArangoDB source's target, "arango://[USER:PASS@]HOST[:8529]/DB" (plain
// HTTP) or "arango+s://…" (HTTPS): the last "@" after the scheme ends the
// credentials, the first "/" after them ends the host (":8529" added when it
// names no port) and the database is the rest, taken whole. Credentials
// without ":" take the password from NILVO_ARANGO_PASS, read here as a
// Unicode variable (unset or not UTF-8: the empty password); a target without
// "@" has no Authorization value and reads no variable.
// Invariant: the Authorization value is held here only; no text made from a
// target shows it or the password (every shown target is `redact_target`'s).

#include "nilvo-arangodb/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct ArangoTarget {
  std::string base_url;                      // "{http|https}://{host:port}/_db/{db}"
  std::optional<std::string> authorization;  // "Basic {base64 of user:password}"
};

std::expected<ArangoTarget, ArangodbError> parse_arango_target(std::string_view target);

}  // namespace nilvo
