// The entry tree of the Cloud Logging source: ordering, children, texts,
// properties and attributes.

#include "nilvo-gcplogs/src/adapter/adapter.hpp"

#include <algorithm>

namespace nilvo {

namespace {

// Sorts the log entries once and presents them as a tree whose deeper nodes are pushed from
// children. build_tree orders the entries and registers them under root node 0; entry_children
// then adds an entry's payload members, resource, labels and request. An arena node of kind Entry
// holds an index into entries_, so that vector must keep its order once the tree exists. Texts and
// properties of an entry are read straight from it, while the nodes below it are answered by the
// arena.
constexpr std::string_view kEntryMetadata[] = {"log", "project", "severity", "received"};

// A given type becomes the first member, ahead of the labels, which keep their own order: type gce
// with label zone=z1 gives type, then zone.
LogValue labels_object(const GclLabels& labels, std::optional<std::string> type = std::nullopt) {
  LogValue out;
  out.kind = LogValue::Kind::Object;
  if (type) out.members.push_back({"type", LogValue::of(Value::text(std::move(*type)))});
  for (const auto& [name, value] : labels) out.members.push_back({name, LogValue::of(log_field_value(value))});
  return out;
}

// Gives nothing both for an absent member and for one without a scalar, so callers can chain
// fallbacks without telling the two apart.
std::optional<Value> member_scalar(const LogValue& object, std::string_view name) {
  const LogValue* member = object.member(name);
  return member == nullptr ? std::nullopt : log_value_scalar(*member);
}

// The first label of that name wins. log_field_value picks the kind, so a label can come back as
// an instant.
std::optional<Value> label_value(const GclLabels& labels, std::string_view name) {
  for (const auto& [label, value] : labels)
    if (label == name) return log_field_value(value);
  return std::nullopt;
}

// "METHOD RESOURCE" and " STATUS" when there is one.
std::optional<Value> request_line(const LogValue& object, std::string_view method, std::string_view resource) {
  // Both parts are required, the status is not: GET, /x and 500 give "GET /x 500".
  const auto verb = member_scalar(object, method);
  const auto where = member_scalar(object, resource);
  if (!verb || !where) return std::nullopt;
  std::string out;
  display_value(*verb, out);
  out += ' ';
  display_value(*where, out);
  if (const auto status = member_scalar(object, "status")) {
    out += ' ';
    display_value(*status, out);
  }
  return Value::text(std::move(out));
}

}  // namespace

std::optional<Value> gcl_entry_text(const GclEntry& entry) {
  // A text payload wins even when it is empty. A message that is an object has no scalar and falls
  // through to the next candidate.
  if (entry.text_payload) return Value::text(*entry.text_payload);
  if (entry.payload && entry.payload->is_object()) {
    if (auto message = member_scalar(*entry.payload, "message")) return message;
    if (auto message = member_scalar(*entry.payload, "logMessage")) return message;
    if (auto line = request_line(*entry.payload, "method", "resource")) return line;
  }
  return request_line(entry.http_request, "requestMethod", "requestUrl");
}

GclAdapter::GclAdapter(std::string project, std::vector<GclEntry> entries)
    : project_(std::move(project)), entries_(std::move(entries)) {}

std::shared_ptr<const GclAdapter> GclAdapter::build_tree(std::string project, std::vector<GclEntry> entries,
                                                         bool descending) {
  // The sort is stable, so entries that compare equal stay in the order they arrived.
  std::stable_sort(entries.begin(), entries.end(), [](const GclEntry& a, const GclEntry& b) {
    return log_order_before(a.timestamp, a.insert_id, b.timestamp, b.insert_id);
  });
  // Reversing the sorted list also flips ties, which makes descending the exact mirror of
  // ascending.
  if (descending) std::reverse(entries.begin(), entries.end());
  std::shared_ptr<GclAdapter> adapter(new GclAdapter(std::move(project), std::move(entries)));
  adapter->arena_.push_entries(0, 0, adapter->entries_.size());
  return adapter;
}

const GclEntry* GclAdapter::entry_of(NodeId node) const noexcept {
  const LogNode* at = arena_.node(node);
  // Null here means the root, a field below an entry or an unknown id; callers then turn to the
  // arena or answer with nothing.
  if (at == nullptr || at->kind != LogNodeKind::Entry || at->index >= entries_.size()) return nullptr;
  return &entries_[at->index];
}

void GclAdapter::entry_children(const GclEntry& entry, NodeId node, std::vector<NodeId>& into) const {
  if (entry.payload && entry.payload->is_object()) arena_.push_members(node, *entry.payload, into);
  // The resource and labels objects are built here as temporaries, so arena_.keep has to hold them
  // for the nodes that point at them. The payload and httpRequest already live in the entry and
  // are passed by address.
  if (entry.resource_type || !entry.resource_labels.empty())
    into.push_back(
        arena_.push_field(node, "resource", arena_.keep(labels_object(entry.resource_labels, entry.resource_type))));
  if (!entry.labels.empty()) into.push_back(arena_.push_field(node, "labels", arena_.keep(labels_object(entry.labels))));
  if (!entry.http_request.members.empty()) into.push_back(arena_.push_field(node, "httpRequest", &entry.http_request));
}

std::vector<NodeId> GclAdapter::children(NodeId node) const {
  return arena_.children(node, [this](NodeId id, std::vector<NodeId>& into) {
    if (const GclEntry* entry = entry_of(id)) entry_children(*entry, id, into);
  });
}

std::optional<std::string> GclAdapter::name(NodeId node) const { return arena_.name(node); }
std::optional<NodeId> GclAdapter::parent(NodeId node) const { return arena_.parent(node); }

std::vector<std::string> GclAdapter::traits(NodeId node) const {
  if (const GclEntry* entry = entry_of(node)) return {"entry", entry->severity};
  return {};
}

std::optional<Value> GclAdapter::default_value(NodeId node) const {
  if (const GclEntry* entry = entry_of(node)) return gcl_entry_text(*entry);
  return arena_.field_scalar(node);
}

std::optional<Value> GclAdapter::property(NodeId node, std::string_view name) const {
  const GclEntry* entry = entry_of(node);
  if (entry == nullptr) return arena_.field_member(node, name);
  // Fixed names come first and hide payload members or labels of the same name.
  if (name == "timestamp") return Value::instant(entry->timestamp);
  if (name == "severity") return Value::text(entry->severity);
  if (name == "logName") return Value::text(entry->log_id);
  // Without a trace of its own the entry falls through, so a payload member called trace can still
  // answer. The same holds for spanId and insertId.
  if (name == "trace" && entry->trace) return Value::text(*entry->trace);
  if (name == "spanId" && entry->span_id) return Value::text(*entry->span_id);
  if (name == "insertId" && entry->insert_id) return Value::text(*entry->insert_id);
  if (entry->payload && entry->payload->is_object())
    if (auto value = member_scalar(*entry->payload, name)) return value;
  if (auto value = label_value(entry->labels, name)) return value;
  if (auto value = label_value(entry->resource_labels, name)) return value;
  return member_scalar(entry->http_request, name);
}

std::optional<Value> GclAdapter::metadata(NodeId node, std::string_view name) const {
  const GclEntry* entry = entry_of(node);
  if (entry == nullptr) return std::nullopt;
  if (name == "log") return Value::text(entry->log_name);
  if (name == "project") return Value::text(project_);
  // The rank is a number that can be compared, unlike the severity property, which is the word.
  if (name == "severity") return Value::integer(entry->severity_rank);
  if (name == "received" && entry->received) return Value::instant(*entry->received);
  return std::nullopt;
}

std::span<const std::string_view> GclAdapter::metadata_names(NodeId node) const {
  if (entry_of(node) == nullptr) return {};
  // The span points at a constant with static storage, so it outlives the call. Its names have to
  // match those metadata answers.
  return kEntryMetadata;
}

}  // namespace nilvo
