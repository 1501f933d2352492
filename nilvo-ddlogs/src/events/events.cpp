/*
 * Turns the JSON of one event into a `DdlEntry`. `event_to_entry` checks the timestamp first and
 * gives up without one; after that a missing or mistyped member only leaves its field at the
 * default. `text_at` makes no difference between an absent member and one that is not a string.
 */
#include "nilvo-ddlogs/src/events/events.hpp"

#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

std::optional<std::string> text_at(const Document& json, std::string_view pointer) {
  const Document* found = document_at_pointer(json, pointer);
  if (found == nullptr || !found->is(DocumentKind::String)) return std::nullopt;
  return std::string(found->as_string());
}

}  // namespace

// Later colons stay in the value: "url:a:b" gives "url" and "a:b".
std::optional<std::pair<std::string, std::string>> split_tag(std::string_view tag) {
  const std::size_t colon = tag.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(tag.substr(0, colon)), std::string(tag.substr(colon + 1))};
}

std::string ascii_lower_status(std::string_view status) {
  std::string lower(status);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

std::int64_t status_severity(std::string_view status) {
  const std::string lower = ascii_lower_status(status);
  // Words here must be lower case, as they are compared with the lowered status: "WARNING" becomes
  // "warning" and ranks 400.
  static constexpr std::pair<std::string_view, std::int64_t> ranks[] = {
      {"debug", 100}, {"trace", 100},    {"info", 200},  {"notice", 300},    {"warn", 400},
      {"warning", 400}, {"error", 500}, {"critical", 600}, {"alert", 700}, {"emergency", 800},
  };
  for (const auto& [word, rank] : ranks)
    if (word == lower) return rank;
  return 0;
}

std::optional<DdlEntry> event_to_entry(const Document& event) {
  const Document* attributes = document_at_pointer(event, "/attributes");
  if (attributes == nullptr) return std::nullopt;
  const auto stamp = text_at(*attributes, "/timestamp");
  if (!stamp) return std::nullopt;
  const auto timestamp = parse_instant(*stamp);
  if (!timestamp) return std::nullopt;
  DdlEntry entry;
  entry.timestamp = *timestamp;
  if (auto status = text_at(*attributes, "/status")) entry.status = std::move(*status);
  // Runs after the status is settled. An event without one keeps the default "info" and so ranks
  // 200.
  entry.severity = status_severity(entry.status);
  // Set up front so that an event without its own attributes still holds an object with no
  // members.
  entry.attributes.kind = LogValue::Kind::Object;
  if (const Document* own = document_at_pointer(*attributes, "/attributes"); own && own->is(DocumentKind::Object))
    entry.attributes = json_to_value(*own);
  // A numeric id is kept as its JSON text, so 42 becomes "42"; other kinds leave the trace unset.
  if (const Document* trace = document_at_pointer(*attributes, "/attributes/dd/trace_id")) {
    if (trace->is(DocumentKind::String))
      entry.trace_id = std::string(trace->as_string());
    else if (trace->is(DocumentKind::Integer) || trace->is(DocumentKind::Unsigned) || trace->is(DocumentKind::Float))
      entry.trace_id = document_compact_json(*trace);
  }
  // Elements that are not strings, and tags without a colon, are skipped without dropping the
  // event.
  if (const Document* tags = document_at_pointer(*attributes, "/tags"); tags && tags->is(DocumentKind::Array))
    for (const Document& tag : tags->as_array())
      if (tag.is(DocumentKind::String))
        if (auto pair = split_tag(tag.as_string())) entry.tags.push_back(std::move(*pair));
  entry.service = text_at(*attributes, "/service");
  entry.host = text_at(*attributes, "/host");
  entry.message = text_at(*attributes, "/message");
  entry.index = text_at(*attributes, "/index");
  entry.id = text_at(event, "/id");
  return entry;
}

}  // namespace nilvo
