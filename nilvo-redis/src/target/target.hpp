#pragma once

// The Redis mount target: "redis://…" or "rediss://…", optionally followed by
// "?" and options split at "&", of which the first "scan=PATTERN" gives the
// SCAN match pattern (taken byte for byte, not decoded, possibly empty).

#include "nilvo-redis/src/error/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct RedisTarget {
  std::string url;                     // the connection URL, before the first '?'
  std::optional<std::string> pattern;  // from "scan="
};

// A target of another form is `RedisError::Target` (shown redacted).
std::expected<RedisTarget, RedisError> parse_redis_target(std::string_view target);

}  // namespace nilvo
