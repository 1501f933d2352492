#pragma once

// The FalkorDB source's target, "falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP,…]"
// (plain) or "falkors://…" (TLS): the last "/" before the first "?" ends the
// authority, which goes whole to the Redis client as "redis://{authority}"
// ("rediss://" for TLS), so its URL rules and messages apply; the graph is
// the text after it. The client URL is built here and never shown.

#include "nilvo-falkordb/src/error/error.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct FalkorTarget {
  std::string url;    // for the Redis client; holds the password
  std::string graph;
  std::vector<std::string> keys;
};

std::expected<FalkorTarget, FalkordbError> parse_falkor_target(std::string_view target);

}  // namespace nilvo
