/*
 * Parses a `ddl:` or `datadog:` target into a time window, an optional query and the URL to post
 * to. The options are read from the text after the prefix, and failures come back as target
 * errors. An `endpoint` option replaces the site lookup entirely. `ddl_from` and `ddl_to` later
 * turn the window into the bounds of the request.
 */
#include "nilvo-ddlogs/src/target/target.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-logs/src/options/options.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <cstdlib>

namespace nilvo {

namespace {

// "api." + site must stay a host of the site's own.
bool host_name_text(std::string_view site) {
  return std::all_of(site.begin(), site.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

// The option wins over DD_SITE, which is passed over when unset, blank or not valid UTF-8.
std::string site_setting(const std::optional<std::string>& option) {
  if (option) return *option;
  const char* named = std::getenv("DD_SITE");
  if (named != nullptr && is_valid_utf8(named) && !trim_white_space(named).empty()) return named;
  return std::string(ddl_default_site);
}

}  // namespace

std::expected<DdlTarget, DdlogsError> parse_ddl_target(std::string_view target) {
  std::string_view rest;
  if (target.starts_with("ddl:"))
    rest = target.substr(4);
  else if (target.starts_with("datadog:"))
    rest = target.substr(8);
  else
    return std::unexpected(DdlogsError::target(std::string(target)));
  while (rest.starts_with("//")) rest.remove_prefix(2);
  while (rest.starts_with('?')) rest.remove_prefix(1);
  auto window = read_log_window(rest, target, LogSource::ddlogs);
  if (!window) return std::unexpected(DdlogsError::target(std::move(window.error())));
  DdlTarget out;
  out.window = std::move(*window);
  if (auto query = query_option(rest, "query")) {
    // A blank query stays unset, so the request body has no "query" member.
    const std::string_view trimmed = trim_white_space(*query);
    if (!trimmed.empty()) out.query = std::string(trimmed);
  }
  std::string base;
  if (auto endpoint = query_option(rest, "endpoint")) {
    // Checked before use because both keys are sent in the headers to this URL.
    if (auto checked = check_credential_endpoint(*endpoint); !checked)
      return std::unexpected(DdlogsError::target(std::move(checked.error())));
    base = std::move(*endpoint);
  } else {
    const std::string site = site_setting(query_option(rest, "site"));
    if (!host_name_text(site)) return std::unexpected(DdlogsError::target("site=" + site + ": not a host name"));
    base = "https://api." + site;
  }
  while (base.ends_with('/')) base.pop_back();
  // Trailing slashes are gone by now, so endpoints that differ only in them give the same URL.
  out.url = base + std::string(ddl_search_path);
  return out;
}

// No `since` means the last 15 minutes. A relative one holding "1h" becomes "now-1h", and any
// other is sent as it stands.
std::string ddl_from(const LogWindow& window) {
  if (!window.since) return "now-15m";
  if (window.since_relative) return "now-" + *window.since;
  return *window.since;
}

std::string ddl_to(const LogWindow& window) { return window.until.value_or("now"); }

}  // namespace nilvo
