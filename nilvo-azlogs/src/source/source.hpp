#pragma once

// Reading an Azure Log Analytics target and fetching its tables: "azl:" or
// "azlogs:", any leading "//" pairs, WORKSPACE, "?" and the options (table=
// names, the window, filter=, endpoint=). Checks run in the order table,
// since, until, limit, bound, endpoint; only then is a token sought, from
// $AZURE_LOG_TOKEN or "az account get-access-token" (the program named by
// $NILVO_AZ, run without a shell). One POST per table carries the KQL text
// (table names are identifiers, the window only after it was read, the
// filter the user's own predicate); the workspace goes in as one encoded
// path segment. Each reply's first table becomes entries sorted by
// TimeGenerated (stable).

#include "nilvo-azlogs/src/error/error.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/commands/child_runner.hpp"
#include "nilvo-engine/src/source/http/http.hpp"
#include "nilvo-logs/src/values/values.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

inline constexpr std::string_view azl_default_base = "https://api.loganalytics.io";

struct AzlTarget {
  std::string workspace;
  std::vector<std::string> tables;
  std::optional<std::string> since;  // KQL: "ago(5h)" or "datetime(…)"
  std::optional<std::string> until;  // as written
  std::optional<std::uint64_t> limit;
  std::optional<std::string> filter;  // trimmed, none when blank
  std::string base;                   // without trailing "/"
};

struct AzlColumn {
  std::string name;
  std::string type;
};

struct AzlEntry {
  std::vector<std::pair<std::string, LogValue>> fields;
  std::vector<std::size_t> object_fields;  // positions of object-valued fields
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  const LogValue* field(std::string_view name) const noexcept;
};

// A count with one optional "+" and a unit s, m, h or d, as "{count}{unit}"
// without sign or leading zeros; none for anything else (a sign "-", an
// upper-case unit, a count past 64 bits).
std::optional<std::string> azl_relative_duration(std::string_view text);

std::expected<AzlTarget, AzlogsError> parse_azl_target(std::string_view target);

// TABLE | where … | sort by TimeGenerated asc [| take N]
std::string azl_query_text(const AzlTarget& target, std::string_view table);
// {"query":"…"}
std::string azl_request_body(std::string_view query);

// The bearer token: the variable, else the tool's output; `output_bound` caps the tool's output.
std::expected<std::string, AzlogsError> obtain_azl_token(std::uint64_t output_bound = tool_output_bound);

// The first table of one reply as entries, sorted.
std::vector<AzlEntry> azl_entries(const Document& reply);

// Every table's entries, in table= order; a failure is "{table}: {text}".
std::expected<std::vector<std::vector<AzlEntry>>, AzlogsError> fetch_azl_tables(
    const AzlTarget& target, std::string_view token, std::uint64_t body_limit = response_text_limit);

}  // namespace nilvo
