#pragma once

// One event of the logs search API as an entry: the members under the
// event's "attributes" (its own "attributes" object, tags, service, host,
// message, status and the trace id under "dd"), the id on the event itself.
// An event without a timestamp `parse_instant` reads is dropped.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-logs/src/values/values.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

using DdlTags = std::vector<std::pair<std::string, std::string>>;

struct DdlEntry {
  std::string status = "info";
  LogValue attributes;  // an object; no members when absent
  DdlTags tags;
  std::optional<std::string> service;
  std::optional<std::string> host;
  std::optional<std::string> message;
  std::optional<std::string> trace_id;
  std::optional<std::string> id;
  std::optional<std::string> index;
  Instant timestamp;
  std::int64_t severity = 0;
};

// What each event of a page is charged toward the window's bytes beside the body's.
inline constexpr std::uint64_t ddl_entry_slot = sizeof(DdlEntry);

// At the first ":"; none without one.
std::optional<std::pair<std::string, std::string>> split_tag(std::string_view tag);
// ASCII letters lower-cased, as statuses are compared and shown as traits.
std::string ascii_lower_status(std::string_view status);
// The status lower-cased: debug/trace 100, info 200 … emergency 800, else 0.
std::int64_t status_severity(std::string_view status);
std::optional<DdlEntry> event_to_entry(const Document& event);

}  // namespace nilvo
