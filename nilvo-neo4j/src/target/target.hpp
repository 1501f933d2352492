#pragma once

// The Neo4j source's target, "neo4j://[USER[:PASS]@]HOST[:7474][/DBNAME][?key=PROP,…]"
// (plain HTTP), or "neo4j+s://…" (HTTPS, port 7473 unless written, the
// client's certificate and host checks): the last "@" before the "?" ends
// the user information, the first "/" after it the host and port (a decimal
// port up to 65535, "+" allowed), the database "neo4j" unless named. A user
// without a password takes NILVO_NEO4J_PASS when it is set, not empty and
// UTF-8, read here (at open) only.
// Invariant: the Authorization value is held here only; every shown target is
// `redact_target`'s.

#include "nilvo-neo4j/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct Neo4jTarget {
  std::string endpoint;                      // "{http|https}://HOST:PORT/db/DBNAME/tx/commit"
  std::optional<std::string> authorization;  // "Basic …", only with a user
  std::vector<std::string> keys;
};

std::expected<Neo4jTarget, Neo4jError> parse_neo4j_target(std::string_view target);

}  // namespace nilvo
