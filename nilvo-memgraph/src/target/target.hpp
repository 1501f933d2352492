#pragma once

// A Memgraph mount target: "memgraph://[USER[:PASS]@]HOST[:PORT][?key=PROP&db=NAME]"
// (plain Bolt) or the same after "memgraph+s://" (Bolt over TLS). The last "@"
// ends the user part, whose first ":" ends the user; a host without ":" gets
// ":7687"; the first "key=" option gives the key names (split at ","), the
// first "db=" the database ("memgraph" without one). Nothing is decoded.

#include "nilvo-memgraph/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct MemgraphTarget {
  std::string address;  // HOST:PORT
  std::string user;
  std::string password;
  std::vector<std::string> keys;
  std::string database = "memgraph";
  bool tls = false;
};

std::expected<MemgraphTarget, MemgraphError> parse_memgraph_target(std::string_view target);

}  // namespace nilvo
