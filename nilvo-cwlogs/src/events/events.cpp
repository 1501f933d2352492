/*
 * Reads events and group names from the service page by page and turns them into sorted lists.
 * Both readers follow "nextToken" until it is absent, bounded by a page count and a byte budget,
 * and return everything or an error, never a partial list. `filter_events_body` writes the request
 * for a page of events and `convert_event` turns each element of the answer into an event.
 */
#include "nilvo-cwlogs/src/events/events.hpp"

#include "nilvo-engine/src/source/paging/paging.hpp"

#include "nilvo-logs/src/fields/fields.hpp"
#include "nilvo-logs/src/service/service.hpp"
#include "nilvo-time/src/temporal/unix_counts.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>

namespace nilvo {

namespace {

constexpr std::uint64_t kPageSize = 10000;

// Milliseconds written as a signed 64-bit integer; fractions and larger counts are not.
std::optional<Instant> millis_member(const Document& object, std::string_view name) {
  const Document* value = json_member(object, name);
  if (value == nullptr || !value->is(DocumentKind::Integer)) return std::nullopt;
  return instant_from_unix_millis(value->as_int());
}

}  // namespace

std::optional<CwlEvent> convert_event(const Document& element) {
  const auto timestamp = millis_member(element, "timestamp");
  // An event without a usable timestamp is dropped, since ordering depends on it; the other
  // members may be missing.
  if (!timestamp) return std::nullopt;
  CwlEvent event;
  event.timestamp = *timestamp;
  event.received = millis_member(element, "ingestionTime");
  event.stream = json_string_member(element, "logStreamName");
  event.id = json_string_member(element, "eventId");
  const std::string text = json_string_member(element, "message").value_or("");
  const std::string_view trimmed = trim_white_space(text);
  // Just objects and arrays are tried as JSON, so a message of 42 or true stays text. Something
  // like "{oops" fails to parse and falls through to text as well, which leaves exactly one of
  // `message_json` and `message` set.
  if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[')) {
    if (auto json = read_json_strict(trimmed)) {
      event.message_json = json_to_value(*json);
      return event;
    }
  }
  // Leading white space is kept, so indentation survives: "  at run\n" becomes "  at run". A
  // missing message becomes empty text.
  event.message = std::string(trim_white_space_end(text));
  return event;
}

// `page_limit` here is the number of events asked for in one page, unlike the connection's, which
// counts pages. Group, filter and token are quoted because they may hold characters JSON must
// escape. Group "app" with a page of 5 and nothing else gives {"logGroupName":"app","limit":5}.
std::string filter_events_body(const CwlWindow& window, std::string_view group, std::optional<std::uint64_t> page_limit,
                               const std::optional<std::string>& token) {
  std::string body = "{\"logGroupName\":";
  append_json_quote(group, body);
  if (window.since) body += ",\"startTime\":" + std::to_string(*window.since);
  if (window.until) body += ",\"endTime\":" + std::to_string(*window.until);
  if (window.filter) {
    body += ",\"filterPattern\":";
    append_json_quote(*window.filter, body);
  }
  if (page_limit) body += ",\"limit\":" + std::to_string(*page_limit);
  if (token) {
    body += ",\"nextToken\":";
    append_json_quote(*token, body);
  }
  body += "}";
  return body;
}

std::expected<std::vector<CwlEvent>, std::string> fetch_group_events(const CwlConnection& connection,
                                                                     const CwlWindow& window, std::string_view group) {
  std::vector<CwlEvent> events;
  std::optional<std::string> token;
  ListingMarkers markers;
  std::uint64_t window_bytes = 0;
  for (std::uint64_t pages = 0;; ++pages) {
    // Tested before the call, so a limit of 2 allows two calls and a token leading to a third is
    // an error.
    if (pages == connection.page_limit) return std::unexpected(log_too_many_pages("FilterLogEvents", pages));
    std::optional<std::uint64_t> page;
    if (window.limit) {
      // With a limit of 12000, the first page asks for 10000; if all arrive, the next asks for
      // 2000. The inner min keeps the unsigned subtraction from wrapping, and the max asks for one
      // event when the limit is 0, which the resize below then discards.
      const std::uint64_t missing = *window.limit - std::min<std::uint64_t>(*window.limit, events.size());
      page = std::max<std::uint64_t>(1, std::min(kPageSize, missing));
    }
    auto text = call_logs_api_text(connection, "FilterLogEvents", filter_events_body(window, group, page, token));
    if (!text) return std::unexpected(std::move(text.error()));
    const auto too_big = [] {
      return std::unexpected("FilterLogEvents: the window holds more than " + std::to_string(log_window_byte_limit) +
                             " bytes of events; narrow it with since=, filter= or limit=");
    };
    // The budget runs across all pages and is charged twice: for the raw text before parsing, then
    // for a fixed slot per element before converting. Many tiny events can thus exceed it even
    // when their text is small.
    window_bytes += text->size();
    if (window_bytes > log_window_byte_limit) return too_big();
    auto answer = read_json_strict(*text);
    if (!answer) return std::unexpected("FilterLogEvents: " + answer.error());
    // Swapping with an empty string releases the buffer before the events are built; clear() could
    // keep its capacity.
    std::string().swap(*text);
    const Document* list = json_member(*answer, "events");
    if (list && list->is(DocumentKind::Array)) window_bytes += list->as_array().size() * cwl_event_slot;
    if (window_bytes > log_window_byte_limit) return too_big();
    if (list && list->is(DocumentKind::Array))
      for (const Document& element : list->as_array())
        if (auto event = convert_event(element)) events.push_back(std::move(*event));
    // The cut is made in arrival order, before the sort, so these are the first events the service
    // returned and not necessarily the earliest.
    if (window.limit && events.size() >= *window.limit) {
      events.resize(*window.limit);
      break;
    }
    auto next = json_string_member(*answer, "nextToken");
    // The token alone decides whether to go on: a page with no events but a token is followed by
    // another call.
    if (!next) break;
    if (auto refused = markers.refusal(*next, "FilterLogEvents", "nextToken")) return std::unexpected(std::move(*refused));
    token = std::move(next);
  }
  // Events that tie in this order keep the order in which they arrived.
  std::stable_sort(events.begin(), events.end(), [](const CwlEvent& a, const CwlEvent& b) {
    return log_order_before(a.timestamp, a.id, b.timestamp, b.id);
  });
  return events;
}

// Uses the same page and byte bounds as the event reader, but has no item limit, so it runs until
// the token is absent. The target's window plays no part in the listing.
std::expected<std::vector<std::string>, std::string> list_log_groups(const CwlConnection& connection) {
  std::vector<std::string> names;
  std::optional<std::string> token;
  ListingMarkers markers;
  std::uint64_t listing_bytes = 0;
  for (std::uint64_t pages = 0;; ++pages) {
    if (pages == connection.page_limit) return std::unexpected(log_too_many_pages("DescribeLogGroups", pages));
    std::string body = "{}";
    if (token) {
      body = "{\"nextToken\":";
      append_json_quote(*token, body);
      body += "}";
    }
    auto text = call_logs_api_text(connection, "DescribeLogGroups", body);
    if (!text) return std::unexpected(std::move(text.error()));
    const auto too_big = [] {
      return std::unexpected("DescribeLogGroups: the listing holds more than " + std::to_string(log_window_byte_limit) +
                             " bytes");
    };
    listing_bytes += text->size();
    if (listing_bytes > log_window_byte_limit) return too_big();
    auto answer = read_json_strict(*text);
    if (!answer) return std::unexpected("DescribeLogGroups: " + answer.error());
    const Document* groups = json_member(*answer, "logGroups");
    if (groups && groups->is(DocumentKind::Array)) listing_bytes += groups->as_array().size() * cwl_group_slot;
    if (listing_bytes > log_window_byte_limit) return too_big();
    if (groups && groups->is(DocumentKind::Array))
      for (const Document& group : groups->as_array())
        if (auto name = json_string_member(group, "logGroupName")) names.push_back(std::move(*name));
    auto next = json_string_member(*answer, "nextToken");
    if (!next) break;
    if (auto refused = markers.refusal(*next, "DescribeLogGroups", "nextToken")) return std::unexpected(std::move(*refused));
    token = std::move(next);
  }
  // Sorted by full name, which also fixes the order of the adapter's group nodes.
  std::stable_sort(names.begin(), names.end());
  return names;
}

// Takes the last non-empty part between slashes: "/aws/lambda/orders" gives "orders", and "/svc/"
// drops its trailing slash and gives "svc". A name made of slashes alone, or an empty one, comes
// back whole. Results need not be unique, as "/a/x" and "/b/x" both give "x".
std::string group_short_name(std::string_view full_name) {
  std::string_view rest = full_name;
  while (!rest.empty()) {
    const std::size_t slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (!last.empty()) return std::string(last);
    rest = rest.substr(0, slash);
  }
  return std::string(full_name);
}

}  // namespace nilvo
