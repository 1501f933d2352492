#pragma once

// The AGE source's target, "age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP,…]":
// the first "?" starts the options, the last "@" before it ends the user part
// (whose first ":" starts the password, so a password may hold "@" and ":"),
// the first "/" after it ends host and port, the next the database; the graph
// is the rest and may hold "/". The port is decimal up to 65535 (a leading "+"
// allowed), 5432 when absent; the user "postgres" when absent. Nothing is
// percent-decoded. A target without a password takes NILVO_AGE_PASS, else
// PGPASSWORD (either only when set, UTF-8 and not empty); a password written
// in the target, even empty, is used as it is.

#include "nilvo-age/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct AgeTarget {
  std::string user = "postgres";
  std::optional<std::string> password;
  std::string host;
  std::uint16_t port = 5432;
  std::string database;
  std::string graph;
  std::vector<std::string> keys;
};

// The target read, its password from the environment when it gives none.
std::expected<AgeTarget, AgeError> parse_age_target(std::string_view target);

}  // namespace nilvo
