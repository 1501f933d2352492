/*
 * Pages through the logs search and gathers the entries in memory. Each pass posts a body, charges
 * the answer to the window's byte total, parses it, converts its events, and then either stops or
 * takes the next cursor. The entries, the cursor, the seen markers and the byte total carry over
 * between passes. An error on any page discards what was gathered before it.
 */
#include "nilvo-ddlogs/src/request/request.hpp"

#include "nilvo-engine/src/source/paging/paging.hpp"
#include "nilvo-logs/src/service/service.hpp"

#include <algorithm>

namespace nilvo {

namespace {

constexpr std::uint64_t kPageSize = 1000;

}  // namespace

// Caller text goes through `append_json_quote`, so quotes inside a query cannot break the body.
// The first page has no cursor.
std::string ddl_request_body(std::string_view from, std::string_view to, const std::optional<std::string>& query,
                             std::uint64_t page_limit, const std::optional<std::string>& cursor) {
  std::string body = "{\"filter\":{\"from\":";
  append_json_quote(from, body);
  body += ",\"to\":";
  append_json_quote(to, body);
  if (query) {
    body += ",\"query\":";
    append_json_quote(*query, body);
  }
  body += "},\"page\":{\"limit\":" + std::to_string(page_limit);
  if (cursor) {
    body += ",\"cursor\":";
    append_json_quote(*cursor, body);
  }
  body += "},\"sort\":\"timestamp\"}";
  return body;
}

std::expected<std::vector<DdlEntry>, std::string> search_ddl_events(const DdlTarget& target, const DdlKeys& keys,
                                                                    std::uint64_t body_limit) {
  const WebHeaders headers{{"DD-API-KEY", keys.api},
                           {"DD-APPLICATION-KEY", keys.application},
                           {"Content-Type", "application/json"}};
  // Both bounds are worked out once, so each page repeats the same filter beside its cursor.
  const std::string from = ddl_from(target.window);
  const std::string to = ddl_to(target.window);
  const std::optional<std::uint64_t> limit = target.window.limit;
  std::vector<DdlEntry> collected;
  std::optional<std::string> cursor;
  ListingMarkers markers;
  std::uint64_t window_bytes = 0;
  while (true) {
    std::uint64_t page = kPageSize;
    // Asks only for what is still needed: with a limit of 2500 and 2000 collected, the page is
    // 500. The inner min keeps the unsigned subtraction from wrapping, and a limit of 0 still asks
    // for 1.
    if (limit) page = std::max<std::uint64_t>(1, std::min(kPageSize, *limit - std::min<std::uint64_t>(*limit, collected.size())));
    auto text = log_service_text(WebMethod::post, target.url, headers,
                                 ddl_request_body(from, to, target.query, page, cursor), body_limit);
    if (!text) return std::unexpected(std::move(text.error()));
    const auto too_big = [] {
      return std::unexpected("the window holds more than " + std::to_string(log_window_byte_limit) +
                             " bytes of events; narrow it with since=, query= or limit=");
    };
    window_bytes += text->size();
    // Checked before parsing, so an answer that passes the total is not expanded into a document.
    if (window_bytes > log_window_byte_limit) return too_big();
    auto answer = read_json_strict(*text);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Swapping with an empty string releases the body's buffer before the entries are built.
    std::string().swap(*text);
    const Document* data = document_at_pointer(*answer, "/data");
    // Charges each element, even those `event_to_entry` later drops, before any entry is made.
    if (data && data->is(DocumentKind::Array)) window_bytes += data->as_array().size() * ddl_entry_slot;
    if (window_bytes > log_window_byte_limit) return too_big();
    if (data && data->is(DocumentKind::Array))
      for (const Document& event : data->as_array())
        if (auto entry = event_to_entry(event)) collected.push_back(std::move(*entry));
    // Only converted entries count, so dropped events lead to further pages. The resize trims an
    // answer that overshoots, and empties the result for a limit of 0.
    if (limit && collected.size() >= *limit) {
      collected.resize(*limit);
      break;
    }
    const Document* after = document_at_pointer(*answer, "/meta/page/after");
    if (after == nullptr || !after->is(DocumentKind::String)) break;
    // Without this, an answer handing back the same cursor would keep the loop going.
    if (auto refused = markers.refusal(after->as_string(), "", "page cursor")) return std::unexpected(std::move(*refused));
    cursor = std::string(after->as_string());
  }
  return collected;
}

}  // namespace nilvo
