/*
 * Converts one JSON element into a GclEntry. Only the timestamp is required; the other members are
 * read independently, so a missing one does not cost the entry. Names that carry the project's own
 * prefix are shortened on the way.
 */
#include "nilvo-gcplogs/src/entries/entries.hpp"

#include "nilvo-logs/src/options/options.hpp"

namespace nilvo {

namespace {

// String-valued members of an object member, in order; other types skipped.
GclLabels string_members(const Document* object) {
  // A null pointer or a non-object gives an empty list, so callers can pass a json_member result
  // without checking it.
  GclLabels out;
  if (object == nullptr || !object->is(DocumentKind::Object)) return out;
  for (const DocumentMember& m : object->as_object())
    if (m.value.is(DocumentKind::String)) out.emplace_back(m.name.str(), std::string(m.value.as_string()));
  return out;
}

// Text without the prefix comes back whole, which keeps names that belong to another project fully
// qualified.
std::string without_prefix(std::string text, const std::string& prefix) {
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

}  // namespace

std::int64_t severity_rank(std::string_view severity) noexcept {
  static constexpr std::pair<std::string_view, std::int64_t> ranks[] = {
      {"DEBUG", 100}, {"INFO", 200},     {"NOTICE", 300}, {"WARNING", 400},
      {"ERROR", 500}, {"CRITICAL", 600}, {"ALERT", 700},  {"EMERGENCY", 800},
  };
  // The match is exact and case-sensitive: "ERROR" gives 500, while "error" and "DEFAULT" give 0.
  for (const auto& [word, rank] : ranks)
    if (word == severity) return rank;
  return 0;
}

std::optional<GclEntry> convert_entry(const Document& element, std::string_view project) {
  const auto stamp = json_string_member(element, "timestamp");
  if (!stamp) return std::nullopt;
  const auto timestamp = parse_instant(*stamp);
  if (!timestamp) return std::nullopt;
  const std::string prefix = "projects/" + std::string(project);
  GclEntry entry;
  entry.timestamp = *timestamp;
  if (auto severity = json_string_member(element, "severity")) entry.severity = std::move(*severity);
  // Must follow the severity read; without that member the default word ranks 0.
  entry.severity_rank = severity_rank(entry.severity);
  if (auto log_name = json_string_member(element, "logName")) entry.log_name = std::move(*log_name);
  // The prefix goes before decoding: for project p1, "projects/p1/logs/a%2Fb" becomes "a/b", while
  // log_name keeps the full text.
  entry.log_id = log_percent_decode(without_prefix(entry.log_name, prefix + "/logs/"));
  if (auto trace = json_string_member(element, "trace")) entry.trace = without_prefix(std::move(*trace), prefix + "/traces/");
  if (const Document* payload = json_member(element, "jsonPayload"))
    entry.payload = json_to_value(*payload);
  else if (const Document* proto = json_member(element, "protoPayload"))
    entry.payload = json_to_value(*proto);
  // Unlike the timestamp, an unreadable receive time only leaves this field empty.
  if (const auto received = json_string_member(element, "receiveTimestamp")) entry.received = parse_instant(*received);
  entry.span_id = json_string_member(element, "spanId");
  entry.insert_id = json_string_member(element, "insertId");
  entry.text_payload = json_string_member(element, "textPayload");
  entry.labels = string_members(json_member(element, "labels"));
  if (const Document* resource = json_member(element, "resource")) {
    entry.resource_type = json_string_member(*resource, "type");
    entry.resource_labels = string_members(json_member(*resource, "labels"));
  }
  // Set first so that the value is an object even when httpRequest is absent or of another type.
  entry.http_request.kind = LogValue::Kind::Object;
  if (const Document* http = json_member(element, "httpRequest"); http != nullptr && http->is(DocumentKind::Object))
    entry.http_request = json_to_value(*http);
  return entry;
}

}  // namespace nilvo
