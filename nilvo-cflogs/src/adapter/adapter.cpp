/*
 * Opening parses the target, reads the token, makes one request and turns the reply into entries,
 * each step returning its own error before the next begins. The constructor sorts those entries
 * once, and a node id is then the entry's position plus one, with 0 for the root. The tree methods
 * resolve ids through one bounds-checked lookup, so the root and unknown ids yield empty results
 * there.
 */
#include "nilvo-cflogs/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/operand/services.hpp"
#include "nilvo-logs/src/service/service.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// Static storage matters here, because metadata_names returns a span over this array.
constexpr std::string_view kEntryMetadata[] = {"zone", "cache"};

}  // namespace

CflAdapter::CflAdapter(std::string zone, std::vector<CflEntry> entries)
    : zone_(std::move(zone)), entries_(std::move(entries)) {
  // Sorting must finish before ids are handed out, since an id is just a position in this order.
  std::stable_sort(entries_.begin(), entries_.end(), [](const CflEntry& a, const CflEntry& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
  });
}

std::expected<std::shared_ptr<const CflAdapter>, CflogsError> open_cfl_source(std::string_view target,
                                                                              std::optional<std::int64_t> now_seconds,
                                                                              std::uint64_t body_limit) {
  auto parsed = parse_cfl_target(target, now_seconds.value_or(now_unix_seconds()));
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto token = log_secret_variable("CLOUDFLARE_API_TOKEN");
  if (!token) return std::unexpected(CflogsError::api("no $CLOUDFLARE_API_TOKEN in the environment"));
  // The URL is built from the whole parsed target, so this has to come before the zone is moved
  // out below.
  auto body = log_service_text(WebMethod::get, cfl_request_url(*parsed), {{"Authorization", "Bearer " + *token}}, {},
                               body_limit);
  if (!body) return std::unexpected(CflogsError::api("logs/received: " + body.error()));
  return std::make_shared<const CflAdapter>(std::move(parsed->zone), cfl_entries(*body));
}

// With two entries, ids 1 and 2 map to indexes 0 and 1, while 0 and 3 give null. Testing for 0
// first also keeps node - 1 from wrapping.
const CflEntry* CflAdapter::entry_of(NodeId node) const noexcept {
  if (node == 0 || node > entries_.size()) return nullptr;
  return &entries_[node - 1];
}

std::vector<NodeId> CflAdapter::children(NodeId node) const {
  if (node != 0) return {};
  std::vector<NodeId> ids(entries_.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
  return ids;
}

std::optional<std::string> CflAdapter::name(NodeId node) const {
  if (entry_of(node) == nullptr) return std::nullopt;
  return "entry";
}

std::optional<NodeId> CflAdapter::parent(NodeId node) const {
  if (entry_of(node) == nullptr) return std::nullopt;
  return NodeId{0};
}

std::vector<std::string> CflAdapter::traits(NodeId node) const {
  if (entry_of(node) == nullptr) return {};
  return {"entry"};
}

std::optional<Value> CflAdapter::property(NodeId node, std::string_view name) const {
  const CflEntry* entry = entry_of(node);
  if (entry == nullptr) return std::nullopt;
  // Answered before the field lookup, so a reply field called "timestamp" is hidden by the sort
  // time. An entry without a usable time shows 1970-01-01.
  if (name == "timestamp") return Value::instant(Instant{entry->seconds, entry->nanoseconds, std::nullopt});
  const Value* value = entry->field(name == "ray" ? "RayID" : name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

std::optional<Value> CflAdapter::default_value(NodeId node) const {
  const CflEntry* entry = entry_of(node);
  if (entry == nullptr) return std::nullopt;
  // The method is the one required part; a missing host, URI or status is left out.
  const Value* method = entry->field("ClientRequestMethod");
  if (method == nullptr) return std::nullopt;
  std::string text;
  display_value(*method, text);
  text += ' ';
  if (const Value* host = entry->field("ClientRequestHost")) display_value(*host, text);
  if (const Value* uri = entry->field("ClientRequestURI")) display_value(*uri, text);
  if (const Value* status = entry->field("EdgeResponseStatus")) {
    text += ' ';
    display_value(*status, text);
  }
  return Value::text(std::move(text));
}

std::optional<Value> CflAdapter::metadata(NodeId node, std::string_view name) const {
  const CflEntry* entry = entry_of(node);
  if (entry == nullptr) return std::nullopt;
  if (name == "zone") return Value::text(zone_);
  if (name == "cache")
    if (const Value* cache = entry->field("CacheCacheStatus")) return *cache;
  return std::nullopt;
}

// "cache" is listed even for an entry without CacheCacheStatus, for which metadata returns
// nothing.
std::span<const std::string_view> CflAdapter::metadata_names(NodeId node) const {
  if (entry_of(node) == nullptr) return {};
  return kEntryMetadata;
}

std::string cfl_node_path(const CflAdapter& source, NodeId node) {
  if (node == 0) return "/";
  if (node > source.entries().size()) return "/?";
  return "/entry[" + std::to_string(node) + "]";
}

}  // namespace nilvo
