/*
 * Loads a window of log events once and serves it as a read-only tree. `open` parses the target,
 * reads both keys and runs the search, so a bad target fails before a key is read or a request
 * sent. `build_entry_tree` then fixes the order of the entries, and entry nodes refer to them by
 * position. The accessors ask `entry_of` first: an entry node is answered from its `DdlEntry`,
 * while for other nodes values and properties come from the arena.
 */
#include "nilvo-ddlogs/src/adapter/adapter.hpp"

#include "nilvo-ddlogs/src/request/request.hpp"
#include "nilvo-ddlogs/src/target/target.hpp"
#include "nilvo-logs/src/service/service.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// `metadata` must answer the same names. An entry without an id or index still lists them, and
// asking for one then gives no value.
constexpr std::string_view kEntryMetadata[] = {"id", "index", "severity"};

// The first match wins when a key repeats: with tags env:a and env:b, "env" gives the value made
// from "a".
std::optional<Value> tag_value(const DdlTags& tags, std::string_view name) {
  for (const auto& [key, value] : tags)
    if (key == name) return log_field_value(value);
  return std::nullopt;
}

}  // namespace

std::expected<std::shared_ptr<const DdlAdapter>, DdlogsError> DdlAdapter::open(std::string_view target,
                                                                               std::uint64_t body_limit) {
  auto parsed = parse_ddl_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto api = log_secret_variable("DD_API_KEY");
  if (!api) return std::unexpected(DdlogsError::api("no $DD_API_KEY in the environment"));
  auto application = log_secret_variable("DD_APP_KEY");
  if (!application) return std::unexpected(DdlogsError::api("no $DD_APP_KEY in the environment"));
  auto entries = search_ddl_events(*parsed, DdlKeys{std::move(*api), std::move(*application)}, body_limit);
  // The prefix says which call failed; with the "datadog: {}" template the user reads "datadog:
  // logs/events/search: " and the cause.
  if (!entries) return std::unexpected(DdlogsError::api("logs/events/search: " + entries.error()));
  return build_entry_tree(std::move(*entries));
}

std::shared_ptr<const DdlAdapter> DdlAdapter::build_entry_tree(std::vector<DdlEntry> entries) {
  // Sorting has to come before the nodes are pushed, since a node holds a position in this vector.
  // Entries that compare equal keep their arrival order.
  std::stable_sort(entries.begin(), entries.end(), [](const DdlEntry& a, const DdlEntry& b) {
    return log_order_before(a.timestamp, a.id, b.timestamp, b.id);
  });
  std::shared_ptr<DdlAdapter> adapter(new DdlAdapter(std::move(entries)));
  adapter->arena_.push_entries(0, 0, adapter->entries_.size());
  return adapter;
}

// Null means "not an entry", and callers branch on it. The range check also covers nodes added
// through `push_node`, whose index is the caller's choice. The pointer stays good for the
// adapter's life, because `entries_` is not changed after construction.
const DdlEntry* DdlAdapter::entry_of(NodeId node) const noexcept {
  const LogNode* at = arena_.node(node);
  if (at == nullptr || at->kind != LogNodeKind::Entry || at->index >= entries_.size()) return nullptr;
  return &entries_[at->index];
}

std::vector<NodeId> DdlAdapter::children(NodeId node) const {
  return arena_.children(node, [this](NodeId id, std::vector<NodeId>& into) {
    const DdlEntry* entry = entry_of(id);
    if (entry == nullptr) return;
    arena_.push_members(id, entry->attributes, into);
    if (entry->tags.empty()) return;
    LogValue tags;
    tags.kind = LogValue::Kind::Object;
    // Pushed one by one rather than merged, so a repeated key stays as separate members.
    for (const auto& [key, value] : entry->tags) tags.members.push_back({key, LogValue::of(log_field_value(value))});
    // The object is built here and belongs to no entry, so the arena has to keep it for the node
    // that refers to it.
    into.push_back(arena_.push_field(id, "tags", arena_.keep(std::move(tags))));
  });
}

std::optional<std::string> DdlAdapter::name(NodeId node) const { return arena_.name(node); }
std::optional<NodeId> DdlAdapter::parent(NodeId node) const { return arena_.parent(node); }

std::vector<std::string> DdlAdapter::traits(NodeId node) const {
  const DdlEntry* entry = entry_of(node);
  if (entry == nullptr) return {};
  // A status of "ERROR" gives the trait "error", while the "status" property keeps the original
  // case.
  return {"entry", ascii_lower_status(entry->status)};
}

std::optional<Value> DdlAdapter::default_value(NodeId node) const {
  if (const DdlEntry* entry = entry_of(node)) {
    if (!entry->message) return std::nullopt;
    return Value::text(*entry->message);
  }
  return arena_.field_scalar(node);
}

// Lookup falls through from fixed fields to attributes to tags. "timestamp" and "status" always
// stop at the entry, hiding attributes of the same name, but an entry without a service can still
// answer "service" from an attribute or a tag. An attribute with no scalar form does not end the
// search either.
std::optional<Value> DdlAdapter::property(NodeId node, std::string_view name) const {
  const DdlEntry* entry = entry_of(node);
  if (entry == nullptr) return arena_.field_member(node, name);
  if (name == "timestamp") return Value::instant(entry->timestamp);
  if (name == "status") return Value::text(entry->status);
  if (name == "service" && entry->service) return Value::text(*entry->service);
  if (name == "host" && entry->host) return Value::text(*entry->host);
  if (name == "trace" && entry->trace_id) return Value::text(*entry->trace_id);
  if (const LogValue* member = entry->attributes.member(name))
    if (auto scalar = log_value_scalar(*member)) return scalar;
  return tag_value(entry->tags, name);
}

std::optional<Value> DdlAdapter::metadata(NodeId node, std::string_view name) const {
  const DdlEntry* entry = entry_of(node);
  if (entry == nullptr) return std::nullopt;
  if (name == "id" && entry->id) return Value::text(*entry->id);
  if (name == "index" && entry->index) return Value::text(*entry->index);
  if (name == "severity") return Value::integer(entry->severity);
  return std::nullopt;
}

std::span<const std::string_view> DdlAdapter::metadata_names(NodeId node) const {
  if (entry_of(node) == nullptr) return {};
  return kEntryMetadata;
}

}  // namespace nilvo
