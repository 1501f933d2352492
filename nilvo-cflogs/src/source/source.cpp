/*
 * A target string is parsed into a zone, a window in whole seconds, a field list and a base
 * address, and from that the request URL is written. Parsing refuses bad input with a target
 * error, so the URL builder does no checks of its own. Separately, the reply body is cut into
 * lines and each JSON object becomes an entry with its fields and sort time.
 */
#include "nilvo-cflogs/src/source/source.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/target/url_encoding.hpp"
#include "nilvo-logs/src/options/options.hpp"
#include "nilvo-logs/src/values/values.hpp"
#include "nilvo-logs/src/window/window.hpp"
#include "nilvo-time/src/temporal/unix_counts.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <cstdio>

namespace nilvo {

namespace {

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the span the window's text form writes.
constexpr std::int64_t kFirstSecond = -62'167'219'200;
constexpr std::int64_t kLastSecond = 253'402'300'799;

// Bounds that come from the options are checked with this before cfl_utc_text sees them, which
// keeps years to four digits.
bool writable_second(std::int64_t seconds) { return seconds >= kFirstSecond && seconds <= kLastSecond; }

// A field list as one query value: only letters, digits, "-", ".", "_", "~" and "," stay.
std::string encode_field_list(std::string_view fields) {
  std::string out;
  for (const char c : fields) {
    if (c == ',') {
      out += ',';
    } else {
      // Encoding goes byte by byte, so each byte of a multi-byte character gets its own escape.
      // Commas bypass it to remain separators: "a&b,c" becomes "a%26b,c".
      out += percent_encode_component(std::string_view(&c, 1));
    }
  }
  return out;
}

Value field_value(const Document& value) {
  // Containers have no scalar form to take, so they are kept as JSON text, for example
  // [1,{"b":null}].
  if (value.is(DocumentKind::Array) || value.is(DocumentKind::Object)) return Value::text(document_compact_json(value));
  return json_to_value(value).scalar;
}

}  // namespace

// Scans in reply order and returns the first match or null. The pointer refers into this entry, so
// it lasts only while the fields are left unchanged.
const Value* CflEntry::field(std::string_view name) const noexcept {
  for (const auto& [field_name, value] : fields)
    if (field_name == name) return &value;
  return nullptr;
}

std::expected<CflTarget, CflogsError> parse_cfl_target(std::string_view target, std::int64_t now_seconds) {
  std::string_view rest;
  if (target.starts_with("cfl:"))
    rest = target.substr(4);
  else if (target.starts_with("cflogs:"))
    rest = target.substr(7);
  else
    return std::unexpected(CflogsError::target(std::string(target)));
  while (rest.starts_with("//")) rest.remove_prefix(2);
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) {
    if (rest.empty()) return std::unexpected(CflogsError::target(std::string(target)));
    // A zone without any options gets the message about the missing since=, while an empty zone
    // gets the plain target error.
    return std::unexpected(CflogsError::target(log_bound_message(LogSource::cflogs, target)));
  }
  if (question == 0) return std::unexpected(CflogsError::target(std::string(target)));
  const std::string_view options = rest.substr(question + 1);
  auto window = read_log_window(options, target, LogSource::cflogs);
  if (!window) return std::unexpected(CflogsError::target(std::move(window.error())));
  CflTarget out;
  out.zone = std::string(rest.substr(0, question));
  const std::string since_refusal = "since=" + *window->since + ": not a duration (30m, 1h, 2d) or an ISO instant";
  if (window->since_relative) {
    // A negative duration moves the start forward, so the subtraction can overflow at the top:
    // since=-9223372036854775807s is refused here instead of wrapping.
    if (__builtin_sub_overflow(now_seconds, *relative_seconds(*window->since), &out.start))
      return std::unexpected(CflogsError::target(since_refusal));
  } else {
    // Only whole seconds are kept: 10:00:00.750+02:00 starts at 08:00:00Z.
    out.start = window->since_instant->seconds;
  }
  if (!writable_second(out.start)) return std::unexpected(CflogsError::target(since_refusal));
  out.end = now_seconds - 65;
  // A later until has no effect, so its range is checked only when it would replace the end. At
  // 10:00:00 the end is 09:58:55, and until=2030-01-01 leaves it there.
  if (window->until_instant && window->until_instant->seconds < out.end) {
    if (!writable_second(window->until_instant->seconds))
      return std::unexpected(CflogsError::target("until=" + *window->until + ": not an ISO instant"));
    out.end = window->until_instant->seconds;
  }
  out.limit = window->limit;
  out.fields = query_option(options, "fields").value_or(std::string(cfl_default_fields));
  if (auto endpoint = query_option(options, "endpoint")) {
    // The check runs during parsing, before open_cfl_source reads the token, so a refused endpoint
    // never gets a request.
    if (auto checked = check_credential_endpoint(*endpoint); !checked)
      return std::unexpected(CflogsError::target(std::move(checked.error())));
    out.base = std::move(*endpoint);
  } else {
    out.base = std::string(cfl_default_base);
  }
  while (out.base.ends_with('/')) out.base.pop_back();
  return out;
}

std::string cfl_utc_text(std::int64_t seconds) {
  const CivilDateTime civil = civil_from_epoch_seconds(seconds);
  char buffer[64];
  // The year is padded to four digits, so year 0 is written "0000".
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(civil.year),
                civil.month, civil.day, civil.hour, civil.minute, civil.second);
  return buffer;
}

std::string cfl_request_url(const CflTarget& target) {
  // The zone is encoded as written, without decoding first: "a/b" becomes "a%2Fb" and "Z%2F1"
  // becomes "Z%252F1", so it cannot add path segments.
  std::string url = target.base + "/client/v4/zones/" + percent_encode_segment(target.zone) +
                    "/logs/received?start=" + cfl_utc_text(target.start) + "&end=" + cfl_utc_text(target.end) +
                    "&timestamps=rfc3339&fields=" + encode_field_list(target.fields);
  // Presence decides, not the value: limit=0 still sends count=0.
  if (target.limit) url += "&count=" + std::to_string(*target.limit);
  return url;
}

std::vector<CflEntry> cfl_entries(std::string_view body) {
  std::vector<CflEntry> entries;
  while (!body.empty()) {
    const std::size_t feed = body.find('\n');
    std::string_view line = body.substr(0, feed);
    // The last line may lack a line feed; the body then becomes empty and the loop ends.
    body = feed == std::string_view::npos ? std::string_view() : body.substr(feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (trim_white_space(line).empty()) continue;
    auto json = read_json_strict(line);
    // One unreadable line costs only itself, and the entries around it are kept.
    if (!json || !json->is(DocumentKind::Object)) continue;
    CflEntry entry;
    entry.fields.reserve(json->as_object().size());
    for (const DocumentMember& member : json->as_object()) {
      Value value = field_value(member.value);
      if (member.name == "EdgeStartTimestamp") {
        // An integer counts nanoseconds since 1970 and a readable time text arrives as an Instant.
        // Other values leave the sort time at 0. This has to be read before the value is moved
        // into the fields below.
        if (value.is(ValueTag::Integer)) {
          const Instant at = instant_from_unix_nanoseconds(value.as_int());
          entry.seconds = at.seconds;
          entry.nanoseconds = at.nanos;
        } else if (value.is(ValueTag::Instant)) {
          entry.seconds = value.as_instant().seconds;
          entry.nanoseconds = value.as_instant().nanos;
        }
      }
      entry.fields.emplace_back(member.name.str(), std::move(value));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace nilvo
