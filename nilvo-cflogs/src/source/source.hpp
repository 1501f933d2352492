#pragma once

// Reading a Cloudflare Logpull target and its one request: "cfl:" or
// "cflogs:", any leading "//" pairs, ZONE (as written; sent as one encoded
// path segment), "?" and the options (since= required, until=, limit=,
// fields=, endpoint=). The window is whole UTC seconds: start back from now
// for a relative since, end now − 65 s or an earlier until. The token goes
// only to an endpoint `check_credential_endpoint` accepts. The reply's lines
// become entries: each JSON object's members as fields (containers as
// compact JSON text), "EdgeStartTimestamp" the sort time; other lines are
// skipped.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-cflogs/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

inline constexpr std::string_view cfl_default_base = "https://api.cloudflare.com";
inline constexpr std::string_view cfl_default_fields =
    "RayID,EdgeStartTimestamp,ClientRequestMethod,ClientRequestHost,ClientRequestURI,EdgeResponseStatus,"
    "OriginResponseStatus,OriginResponseTime,ClientIP,CacheCacheStatus";

struct CflTarget {
  std::string zone;
  std::int64_t start = 0;  // seconds since 1970
  std::int64_t end = 0;
  std::optional<std::uint64_t> limit;
  std::string fields;
  std::string base;  // without trailing "/"
};

struct CflEntry {
  std::vector<std::pair<std::string, Value>> fields;
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  const Value* field(std::string_view name) const noexcept;
};

std::expected<CflTarget, CflogsError> parse_cfl_target(std::string_view target, std::int64_t now_seconds);
// "{base}/client/v4/zones/{zone}/logs/received?start=…&end=…&timestamps=rfc3339&fields=…[&count=N]"
std::string cfl_request_url(const CflTarget& target);
// YYYY-MM-DDTHH:MM:SSZ.
std::string cfl_utc_text(std::int64_t seconds);
// Every line that holds a JSON object, in reply order.
std::vector<CflEntry> cfl_entries(std::string_view body);

}  // namespace nilvo
