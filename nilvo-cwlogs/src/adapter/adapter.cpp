/*
 * Turns a target into a tree of nodes and answers queries about them. `open` settles region,
 * credentials and endpoint, then loads either one group's events or the list of groups. `children`
 * fills a group on demand, and the value queries all find their event through `event_of`. Nodes
 * hold positions rather than data: an entry's index selects a record in `groups_` and its ordinal
 * an event in it, so records are appended and not moved or removed. Reading through a const
 * adapter can therefore still grow `groups_` and `arena_`.
 */
#include "nilvo-cwlogs/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/operand/services.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

namespace nilvo {

namespace {

constexpr std::string_view kEntryMetadata[] = {"id", "group", "stream", "received"};

// Yields nothing when the message was kept as text or its JSON is an array, as well as when the
// member is absent.
std::optional<Value> json_member(const CwlEvent& event, std::string_view name) {
  if (!event.message_json || !event.message_json->is_object()) return std::nullopt;
  const LogValue* member = event.message_json->member(name);
  return member == nullptr ? std::nullopt : log_value_scalar(*member);
}

}  // namespace

std::expected<std::shared_ptr<const CwlAdapter>, CwlogsError> CwlAdapter::open(std::string_view target,
                                                                               std::uint64_t body_limit,
                                                                               std::uint64_t page_limit) {
  auto parsed = parse_cwl_target(target, now_unix_seconds());
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  CwlConnection connection;
  connection.region = resolve_aws_region(parsed->region);
  if (!is_region_name(connection.region))
    return std::unexpected(CwlogsError::target("region=" + connection.region + ": not a region name"));
  auto credentials = load_aws_credentials();
  if (!credentials)
    return std::unexpected(CwlogsError::api("no AWS credentials (env AWS_ACCESS_KEY_ID/… or ~/.aws/credentials)"));
  connection.credentials = std::move(*credentials);
  connection.endpoint = parsed->endpoint.value_or("https://logs." + connection.region + ".amazonaws.com/");
  connection.body_limit = body_limit;
  connection.page_limit = page_limit;
  // The constructor is private, which rules out make_shared. The pointer stays non-const until
  // returned because `group_names_` is still to be filled and is not mutable.
  std::shared_ptr<CwlAdapter> adapter(new CwlAdapter(std::move(parsed->window), std::move(connection)));
  if (const auto& group = adapter->window_.group) {
    auto events = fetch_group_events(adapter->connection_, adapter->window_, *group);
    // Here a failed read fails the whole open, whereas in `children` it leaves the adapter usable.
    if (!events) return std::unexpected(CwlogsError::api(std::move(events.error())));
    adapter->keep_group(0, GroupRecord{*group, std::move(*events)});
    return adapter;
  }
  auto names = list_log_groups(adapter->connection_);
  if (!names) return std::unexpected(CwlogsError::api(std::move(names.error())));
  adapter->group_names_ = std::move(*names);
  std::vector<NodeId> ids;
  ids.reserve(adapter->group_names_.size());
  for (std::size_t i = 0; i < adapter->group_names_.size(); ++i) {
    LogNode node;
    node.parent = 0;
    node.label = group_short_name(adapter->group_names_[i]);
    node.kind = LogNodeKind::Branch;
    // A group node's index is its position in `group_names_`, so that vector must keep its order
    // once the nodes exist. The label is shortened and cannot be used to call the service.
    node.index = i;
    ids.push_back(adapter->arena_.push(std::move(node)));
  }
  adapter->arena_.set_children(0, std::move(ids));
  return adapter;
}

void CwlAdapter::keep_group(NodeId parent, GroupRecord record) const {
  // The record goes in first, since the entries take its index and event count from the back of
  // the deque. Appending to a deque leaves references to earlier records valid.
  groups_.push_back(std::move(record));
  arena_.push_entries(parent, groups_.size() - 1, groups_.back().events.size(), 0);
}

const GroupRecord* CwlAdapter::record_of(NodeId node) const noexcept {
  const LogNode* at = arena_.node(node);
  // The kind matters because a group node's index counts in `group_names_` instead, and would pick
  // an unrelated record here.
  if (at == nullptr || at->kind != LogNodeKind::Entry || at->index >= groups_.size()) return nullptr;
  return &groups_[at->index];
}

const CwlEvent* CwlAdapter::event_of(NodeId node) const noexcept {
  const GroupRecord* record = record_of(node);
  if (record == nullptr) return nullptr;
  const std::uint64_t ordinal = arena_.node(node)->ordinal;
  // Ordinals start at one: in a record of three events, 1 is the first, 3 the last, and 0 or 4
  // gives null.
  if (ordinal == 0 || ordinal > record->events.size()) return nullptr;
  return &record->events[ordinal - 1];
}

std::vector<NodeId> CwlAdapter::children(NodeId node) const {
  const LogNode* at = arena_.node(node);
  if (at == nullptr) return {};
  // Unset children mean the group has not been read yet; once they are set, no further call is
  // made for it.
  if (at->kind == LogNodeKind::Branch && !at->children) {
    // A group's events, read on first entry; a failure is said and not kept.
    const std::string& name = group_names_[at->index];
    auto events = fetch_group_events(connection_, window_, name);
    if (!events) {
      record_source_error("cwlogs: reading group " + name + ": " + CwlogsError::api(std::move(events.error())).message());
      return {};
    }
    keep_group(node, GroupRecord{name, std::move(*events)});
  }
  // The callback adds member nodes for an entry whose message is a JSON object; text and JSON
  // arrays add none.
  return arena_.children(node, [this](NodeId id, std::vector<NodeId>& into) {
    const CwlEvent* event = event_of(id);
    if (event != nullptr && event->message_json && event->message_json->is_object())
      arena_.push_members(id, *event->message_json, into);
  });
}

std::optional<std::string> CwlAdapter::name(NodeId node) const { return arena_.name(node); }
std::optional<NodeId> CwlAdapter::parent(NodeId node) const { return arena_.parent(node); }

std::vector<std::string> CwlAdapter::traits(NodeId node) const {
  if (arena_.is(node, LogNodeKind::Branch)) return {"group"};
  if (arena_.is(node, LogNodeKind::Entry)) return {"entry"};
  return {};
}

std::optional<Value> CwlAdapter::default_value(NodeId node) const {
  // Plain text wins, then "message", then "logMessage", so {"logMessage":"up"} gives "up". An
  // entry with neither member has no default value; it does not fall through to the arena.
  if (const CwlEvent* event = event_of(node)) {
    if (event->message) return Value::text(*event->message);
    if (auto message = json_member(*event, "message")) return message;
    return json_member(*event, "logMessage");
  }
  return arena_.field_scalar(node);
}

std::optional<Value> CwlAdapter::property(NodeId node, std::string_view name) const {
  const CwlEvent* event = event_of(node);
  if (event == nullptr) return arena_.field_member(node, name);
  // The event's own time hides a JSON member called "timestamp". "logStream" gives way to the JSON
  // member when the event carries no stream.
  if (name == "timestamp") return Value::instant(event->timestamp);
  if (name == "logStream" && event->stream) return Value::text(*event->stream);
  return json_member(*event, name);
}

std::optional<Value> CwlAdapter::metadata(NodeId node, std::string_view name) const {
  const CwlEvent* event = event_of(node);
  if (event == nullptr) return std::nullopt;
  if (name == "id" && event->id) return Value::text(*event->id);
  // `record_of` cannot be null here, because `event_of` has already found the record. The value is
  // the name used for the call, not the short label.
  if (name == "group") return Value::text(record_of(node)->name);
  if (name == "stream" && event->stream) return Value::text(*event->stream);
  if (name == "received" && event->received) return Value::instant(*event->received);
  return std::nullopt;
}

std::span<const std::string_view> CwlAdapter::metadata_names(NodeId node) const {
  if (event_of(node) == nullptr) return {};
  // The list is the same for each entry, so a listed name may still have no value in `metadata`.
  // The span refers to a static array and does not expire.
  return kEntryMetadata;
}

}  // namespace nilvo
