#pragma once

// A Cloud Logging target: "gcl:" or "gcplogs:", any leading "//" pairs,
// PROJECT, "?" and the options (the window, filter=, order=, account=). The
// project is kept as written; one that begins with "-" is refused, so no
// target text can become a flag of the tool.

#include "nilvo-gcplogs/src/error/error.hpp"
#include "nilvo-logs/src/window/window.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct GclTarget {
  std::string project;
  LogWindow window;
  std::optional<std::string> filter;   // decoded, untrimmed
  std::optional<std::string> account;  // decoded
  bool descending = false;             // order=desc alone
};

std::expected<GclTarget, GcplogsError> parse_gcl_target(std::string_view target);

// "(FILTER)", then timestamp>="SINCE" for an instant since, then
// timestamp<="UNTIL", joined with " AND "; empty without a clause.
std::string gcl_filter_argument(const GclTarget& target);
// The tool's arguments after its name: logging read FILTER --project P --format=json [--freshness=…]
// [--limit=…] [--account=…].
std::vector<std::string> gcloud_arguments(const GclTarget& target);

}  // namespace nilvo
