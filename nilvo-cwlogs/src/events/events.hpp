#pragma once

// The events of one group: FilterLogEvents paged by its nextToken, pages of
// at most 10000 with a limit asking only for what is missing, the list cut
// to the limit, then sorted by time and event id (stable). A message that
// reads as JSON (after trimming, beginning "{" or "[") is kept as JSON; any
// other keeps its text without trailing white space. A repeated token, or a
// window past 1 GiB of answers, ends the read with an error.

#include "nilvo-cwlogs/src/calls/calls.hpp"
#include "nilvo-cwlogs/src/target/target.hpp"
#include "nilvo-logs/src/values/values.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct CwlEvent {
  std::optional<Instant> received;
  std::optional<std::string> stream;
  std::optional<std::string> id;
  std::optional<std::string> message;
  std::optional<LogValue> message_json;
  Instant timestamp;
};

// What each element of a page is charged toward the window's bytes beside
// the body's: an event, a listed group name.
inline constexpr std::uint64_t cwl_event_slot = sizeof(CwlEvent);
inline constexpr std::uint64_t cwl_group_slot = sizeof(std::string);

struct GroupRecord {
  std::string name;
  std::vector<CwlEvent> events;
};

// None for an element without an integer "timestamp".
std::optional<CwlEvent> convert_event(const Document& element);

// {"logGroupName":…[,"startTime":…][,"endTime":…][,"filterPattern":…][,"limit":…][,"nextToken":…]}
std::string filter_events_body(const CwlWindow& window, std::string_view group, std::optional<std::uint64_t> page_limit,
                               const std::optional<std::string>& token);

std::expected<std::vector<CwlEvent>, std::string> fetch_group_events(const CwlConnection& connection,
                                                                     const CwlWindow& window, std::string_view group);

// Every group name of the account and region, sorted byte by byte.
std::expected<std::vector<std::string>, std::string> list_log_groups(const CwlConnection& connection);

// The last part of the name between "/" that is not empty; the whole name when none is.
std::string group_short_name(std::string_view full_name);

}  // namespace nilvo
