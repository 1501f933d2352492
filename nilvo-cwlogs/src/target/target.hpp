#pragma once

// A CloudWatch Logs target: "cwl:" or "cloudwatch:", any leading "//" pairs,
// [GROUP] (as written, not decoded), "?" and the options (the window,
// filter=, region=, endpoint=). since= and until= become milliseconds since
// 1970 once, at open (a relative since back from now, a sign allowed); a
// product past 64 bits is the option's refusal. The signed calls go only to
// "logs.{region}.amazonaws.com" for a region of [a-z0-9-], or to an endpoint
// `check_credential_endpoint` accepts.

#include "nilvo-cwlogs/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

struct CwlWindow {
  std::optional<std::int64_t> since;  // milliseconds since 1970
  std::optional<std::int64_t> until;
  std::optional<std::uint64_t> limit;
  std::optional<std::string> group;
  std::optional<std::string> filter;
};

struct CwlTarget {
  CwlWindow window;
  std::optional<std::string> region;
  std::optional<std::string> endpoint;
};

// `now_seconds` is the clock's reading in whole seconds.
std::expected<CwlTarget, CwlogsError> parse_cwl_target(std::string_view target, std::int64_t now_seconds);

// Letters a-z, digits and "-", at least one.
bool is_region_name(std::string_view region) noexcept;

}  // namespace nilvo
