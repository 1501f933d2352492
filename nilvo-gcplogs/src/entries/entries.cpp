#include "nilvo-gcplogs/src/entries/entries.hpp"

#include "nilvo-logs/src/options/options.hpp"

namespace nilvo {

namespace {

const Document* member_of(const Document& object, std::string_view name) {
  if (!object.is(DocumentKind::Object)) return nullptr;
  for (const DocumentMember& m : object.as_object())
    if (m.name == name) return &m.value;
  return nullptr;
}

std::optional<std::string> string_member(const Document& object, std::string_view name) {
  const Document* value = member_of(object, name);
  if (value == nullptr || !value->is(DocumentKind::String)) return std::nullopt;
  return std::string(value->as_string());
}

// String-valued members of an object member, in order; other types skipped.
GclLabels string_members(const Document* object) {
  GclLabels out;
  if (object == nullptr || !object->is(DocumentKind::Object)) return out;
  for (const DocumentMember& m : object->as_object())
    if (m.value.is(DocumentKind::String)) out.emplace_back(m.name.str(), std::string(m.value.as_string()));
  return out;
}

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
  for (const auto& [word, rank] : ranks)
    if (word == severity) return rank;
  return 0;
}

std::optional<GclEntry> convert_entry(const Document& element, std::string_view project) {
  const auto stamp = string_member(element, "timestamp");
  if (!stamp) return std::nullopt;
  const auto timestamp = parse_instant(*stamp);
  if (!timestamp) return std::nullopt;
  const std::string prefix = "projects/" + std::string(project);
  GclEntry entry;
  entry.timestamp = *timestamp;
  if (auto severity = string_member(element, "severity")) entry.severity = std::move(*severity);
  entry.severity_rank = severity_rank(entry.severity);
  if (auto log_name = string_member(element, "logName")) entry.log_name = std::move(*log_name);
  entry.log_id = log_percent_decode(without_prefix(entry.log_name, prefix + "/logs/"));
  if (auto trace = string_member(element, "trace")) entry.trace = without_prefix(std::move(*trace), prefix + "/traces/");
  if (const Document* payload = member_of(element, "jsonPayload"))
    entry.payload = json_to_value(*payload);
  else if (const Document* proto = member_of(element, "protoPayload"))
    entry.payload = json_to_value(*proto);
  if (const auto received = string_member(element, "receiveTimestamp")) entry.received = parse_instant(*received);
  entry.span_id = string_member(element, "spanId");
  entry.insert_id = string_member(element, "insertId");
  entry.text_payload = string_member(element, "textPayload");
  entry.labels = string_members(member_of(element, "labels"));
  if (const Document* resource = member_of(element, "resource")) {
    entry.resource_type = string_member(*resource, "type");
    entry.resource_labels = string_members(member_of(*resource, "labels"));
  }
  entry.http_request.kind = LogValue::Kind::Object;
  if (const Document* http = member_of(element, "httpRequest"); http != nullptr && http->is(DocumentKind::Object))
    entry.http_request = json_to_value(*http);
  return entry;
}

}  // namespace nilvo
