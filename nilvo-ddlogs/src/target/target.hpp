#pragma once

// A Datadog Logs target: "ddl:" or "datadog:", any leading "//" pairs and
// "?", then the options (the window, query=, site=, endpoint=). The keys go
// only to Datadog: a site is a host name's letters, digits, "-" and ".", and
// an endpoint is https (http only to a loopback host); both are checked
// before any key is read.

#include "nilvo-ddlogs/src/error/error.hpp"
#include "nilvo-logs/src/window/window.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

inline constexpr std::string_view ddl_default_site = "datadoghq.com";
inline constexpr std::string_view ddl_search_path = "/api/v2/logs/events/search";

struct DdlTarget {
  LogWindow window;
  std::optional<std::string> query;  // trimmed, none when blank
  std::string url;                   // the search URL
};

std::expected<DdlTarget, DdlogsError> parse_ddl_target(std::string_view target);

// "now-15m", "now-{since}" or the since instant's text; "now" or the until text.
std::string ddl_from(const LogWindow& window);
std::string ddl_to(const LogWindow& window);

}  // namespace nilvo
