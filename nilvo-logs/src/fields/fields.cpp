#include "nilvo-logs/src/fields/fields.hpp"

#include <algorithm>

namespace nilvo {

LogFieldArena::LogFieldArena() { nodes_.push_back(LogNode{}); }

NodeId LogFieldArena::push(LogNode node) {
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

NodeId LogFieldArena::push_field(NodeId parent, std::optional<std::string> label, const LogValue* value) {
  LogNode node;
  node.parent = parent;
  node.label = std::move(label);
  node.kind = LogNodeKind::Field;
  node.value = value;
  return push(std::move(node));
}

const LogValue* LogFieldArena::keep(LogValue value) {
  kept_.push_back(std::move(value));
  return &kept_.back();
}

void LogFieldArena::push_entries(NodeId parent, std::size_t first_index, std::size_t count, std::size_t index_step) {
  std::vector<NodeId> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    LogNode node;
    node.parent = parent;
    node.label = "entry";
    node.kind = LogNodeKind::Entry;
    node.index = first_index + i * index_step;
    node.ordinal = i + 1;
    ids.push_back(push(std::move(node)));
  }
  nodes_[parent].children = std::move(ids);
}

void LogFieldArena::push_members(NodeId parent, const LogValue& value, std::vector<NodeId>& into) {
  if (value.kind == LogValue::Kind::Object) {
    for (const LogMember& m : value.members) into.push_back(push_field(parent, m.name, &m.value));
  } else if (value.kind == LogValue::Kind::Array) {
    for (const LogValue& item : value.items) into.push_back(push_field(parent, std::nullopt, &item));
  }
}

std::vector<NodeId> LogFieldArena::children(NodeId id, const MakeChildren& make) {
  if (id >= nodes_.size()) return {};
  if (nodes_[id].children) return *nodes_[id].children;
  std::vector<NodeId> made;
  if (nodes_[id].kind == LogNodeKind::Field) {
    // Values are owned outside the node vector, so growing it keeps the reference.
    push_members(id, *nodes_[id].value, made);
  } else if (make) {
    make(id, made);
  }
  nodes_[id].children = made;
  return made;
}

std::optional<std::string> LogFieldArena::name(NodeId id) const {
  if (id >= nodes_.size()) return std::nullopt;
  return nodes_[id].label;
}

std::optional<NodeId> LogFieldArena::parent(NodeId id) const {
  if (id >= nodes_.size()) return std::nullopt;
  return nodes_[id].parent;
}

std::optional<Value> LogFieldArena::field_scalar(NodeId id) const {
  if (!is(id, LogNodeKind::Field)) return std::nullopt;
  return log_value_scalar(*nodes_[id].value);
}

std::optional<Value> LogFieldArena::field_member(NodeId id, std::string_view name) const {
  if (!is(id, LogNodeKind::Field) || !nodes_[id].value->is_object()) return std::nullopt;
  const LogValue* member = nodes_[id].value->member(name);
  if (member == nullptr) return std::nullopt;
  return log_value_scalar(*member);
}

std::string LogFieldArena::path(NodeId id) const {
  if (id >= nodes_.size()) return "/?";
  std::vector<std::string> segments;
  for (NodeId at = id; at < nodes_.size();) {
    const LogNode& node = nodes_[at];
    if (!node.parent) break;
    if (node.kind == LogNodeKind::Entry)
      segments.push_back(node.label.value_or("entry") + "[" + std::to_string(node.ordinal) + "]");
    else
      segments.push_back(node.label.value_or(""));
    // Parents are always smaller, so the walk ends.
    if (*node.parent >= at) break;
    at = *node.parent;
  }
  std::string out;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
  return out.empty() ? "/" : out;
}

bool log_order_before(const Instant& a, const std::optional<std::string>& a_id, const Instant& b,
                      const std::optional<std::string>& b_id) noexcept {
  if (a.seconds != b.seconds) return a.seconds < b.seconds;
  if (a.nanos != b.nanos) return a.nanos < b.nanos;
  if (a_id.has_value() != b_id.has_value()) return !a_id.has_value();
  if (!a_id) return false;
  return *a_id < *b_id;
}

}  // namespace nilvo
