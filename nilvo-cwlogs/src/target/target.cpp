#include "nilvo-cwlogs/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-logs/src/options/options.hpp"
#include "nilvo-logs/src/window/window.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// seconds x 1000 + nanoseconds / 1000000, checked.
std::optional<std::int64_t> instant_millis(const Instant& instant) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(instant.seconds, 1000, &out) ||
      __builtin_add_overflow(out, static_cast<std::int64_t>(instant.nanos / 1'000'000), &out))
    return std::nullopt;
  return out;
}

}  // namespace

bool is_region_name(std::string_view region) noexcept {
  return !region.empty() && std::all_of(region.begin(), region.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::expected<CwlTarget, CwlogsError> parse_cwl_target(std::string_view target, std::int64_t now_seconds) {
  std::string_view rest;
  if (target.starts_with("cwl:"))
    rest = target.substr(4);
  else if (target.starts_with("cloudwatch:"))
    rest = target.substr(11);
  else
    return std::unexpected(CwlogsError::target(std::string(target)));
  while (rest.starts_with("//")) rest.remove_prefix(2);
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos)
    return std::unexpected(CwlogsError::target(log_bound_message(LogSource::cwlogs, target)));
  const std::string_view options = rest.substr(question + 1);
  auto window = read_log_window(options, target, LogSource::cwlogs);
  if (!window) return std::unexpected(CwlogsError::target(std::move(window.error())));
  CwlTarget out;
  if (question > 0) out.window.group = std::string(rest.substr(0, question));
  const std::string since_refusal = "since=" + window->since.value_or("") + ": not a duration (30m, 1h, 2d) or an ISO instant";
  if (window->since_relative) {
    std::int64_t now_millis = 0;
    std::int64_t since = 0;
    if (__builtin_mul_overflow(now_seconds, 1000, &now_millis) ||
        __builtin_sub_overflow(now_millis, *relative_millis(*window->since), &since))
      return std::unexpected(CwlogsError::target(since_refusal));
    out.window.since = since;
  } else if (window->since_instant) {
    out.window.since = instant_millis(*window->since_instant);
    if (!out.window.since) return std::unexpected(CwlogsError::target(since_refusal));
  }
  if (window->until_instant) {
    out.window.until = instant_millis(*window->until_instant);
    if (!out.window.until) return std::unexpected(CwlogsError::target("until=" + *window->until + ": not an ISO instant"));
  }
  out.window.limit = window->limit;
  out.window.filter = query_option(options, "filter");
  out.region = query_option(options, "region");
  if (out.region && !is_region_name(*out.region))
    return std::unexpected(CwlogsError::target("region=" + *out.region + ": not a region name"));
  out.endpoint = query_option(options, "endpoint");
  if (out.endpoint)
    if (auto checked = check_credential_endpoint(*out.endpoint); !checked)
      return std::unexpected(CwlogsError::target(std::move(checked.error())));
  return out;
}

}  // namespace nilvo
