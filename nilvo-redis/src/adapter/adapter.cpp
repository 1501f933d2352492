#include "nilvo-redis/src/adapter/adapter.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-redis/src/client/url.hpp"
#include "nilvo-redis/src/target/target.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace nilvo {

namespace {

using Kind = RedisNode::Kind;

RedisNode value_node(NodeId parent, Kind kind, std::optional<std::string> label, RedisContent value) {
  RedisNode node;
  node.parent = parent;
  node.kind = kind;
  node.label = std::move(label);
  node.made_content().value = std::move(value);
  return node;
}

std::optional<Value> scalar_of(const RedisContent& content) {
  if (content.shape != RedisContent::Shape::scalar) return std::nullopt;
  return content.scalar;
}

std::optional<Value> scalar_member(const std::vector<RedisMember>& members, std::string_view name) {
  for (const RedisMember& member : members)
    if (member.name == name) return scalar_of(member.value);
  return std::nullopt;
}

void append_scalar_members(const std::vector<RedisMember>& members, std::vector<Field>& out) {
  for (const RedisMember& member : members)
    if (auto value = scalar_of(member.value)) out.push_back(Field{member.name, std::move(*value)});
}

constexpr std::array<std::string_view, 3> key_attributes{"key", "type", "ttl"};
constexpr std::array<std::string_view, 1> member_attributes{"score"};
constexpr std::array<std::string_view, 1> entry_attributes{"ts"};

}  // namespace

RedisAdapter::RedisAdapter(RedisConnection connection, RedisKeyTree tree)
    : reads_{std::move(connection), {}},
      nodes_(std::move(tree.nodes)),
      keys_(std::move(tree.keys)),
      key_index_(std::move(tree.key_index)) {}

// Appends in one step, so no reference into the arena is held across it.
std::vector<NodeId> RedisAdapter::append_nodes(std::vector<RedisNode> made) const {
  std::vector<NodeId> ids;
  ids.reserve(made.size());
  // No exact reserve: the arena must grow geometrically, or a walk that
  // expands key after key copies the whole arena at every key.
  for (RedisNode& each : made) {
    ids.push_back(nodes_.size());
    nodes_.push_back(std::move(each));
  }
  return ids;
}

std::vector<NodeId> RedisAdapter::materialize_children(const KeyValue& value, NodeId node) const {
  std::vector<RedisNode> made;
  switch (value.kind) {
    case KeyValue::Kind::String:
      if (value.string.shape == RedisContent::Shape::object)
        for (const RedisMember& member : value.string.members)
          made.push_back(value_node(node, Kind::Field, member.name, member.value));
      else if (value.string.shape == RedisContent::Shape::array)
        for (const RedisContent& element : value.string.elements)
          made.push_back(value_node(node, Kind::Item, std::nullopt, element));
      break;
    case KeyValue::Kind::Hash:
      for (const RedisMember& field : value.fields) made.push_back(value_node(node, Kind::Field, field.name, field.value));
      break;
    case KeyValue::Kind::List:
    case KeyValue::Kind::Set:
      for (const RedisContent& item : value.items) made.push_back(value_node(node, Kind::Item, std::nullopt, item));
      break;
    case KeyValue::Kind::SortedSet:
      for (const auto& [member, score] : value.scored) {
        RedisNode made_node = value_node(node, Kind::Member, member, {});
        made_node.made_content().score = score;
        made.push_back(std::move(made_node));
      }
      break;
    case KeyValue::Kind::Stream:
      for (const StreamEntry& entry : value.entries) {
        RedisNode made_node = value_node(node, Kind::Entry, entry.id, {});
        made_node.made_content().milliseconds = entry.milliseconds;
        made_node.made_content().fields = entry.fields;
        made.push_back(std::move(made_node));
      }
      break;
    case KeyValue::Kind::Missing:
      break;
  }
  return append_nodes(std::move(made));
}

// A Field, Item or Entry node's parts, made on first need and stored.
void RedisAdapter::list_value_children(NodeId node) const {
  std::vector<RedisNode> made;
  const RedisNode& at = nodes_[node];
  if (at.kind == Kind::Entry) {
    for (const RedisMember& field : at.content().fields) made.push_back(value_node(node, Kind::Field, field.name, field.value));
  } else if (at.content().value.shape == RedisContent::Shape::object) {
    for (const RedisMember& member : at.content().value.members)
      made.push_back(value_node(node, Kind::Field, member.name, member.value));
  } else if (at.content().value.shape == RedisContent::Shape::array) {
    for (const RedisContent& element : at.content().value.elements)
      made.push_back(value_node(node, Kind::Item, std::nullopt, element));
  }
  nodes_[node].children = append_nodes(std::move(made));
}

std::vector<NodeId> RedisAdapter::children(NodeId node) const {
  const RedisNode* at = find(node);
  if (at == nullptr) return {};
  switch (at->kind) {
    case Kind::Root:
      return at->children.value_or(std::vector<NodeId>{});
    case Kind::Key: {
      if (at->key == redis_no_key || at->expanded) return at->children.value_or(std::vector<NodeId>{});
      const KeyValue value = read_key_value(reads_, key_of(*at));
      std::vector<NodeId> made = materialize_children(value, node);
      RedisNode& key = nodes_[node];
      std::vector<NodeId> list = key.children.value_or(std::vector<NodeId>{});
      list.insert(list.end(), made.begin(), made.end());
      // A failed read leaves the key to be read again; the nodes it made stay.
      if (!value.failed) {
        key.children = list;
        key.expanded = true;
      }
      return list;
    }
    case Kind::Field:
    case Kind::Item:
    case Kind::Entry:
      if (!at->children) list_value_children(node);
      return *nodes_[node].children;
    case Kind::Member:
      return {};
  }
  return {};
}

std::optional<std::string> RedisAdapter::name(NodeId node) const {
  const RedisNode* at = find(node);
  return at ? at->label : std::nullopt;
}

std::optional<NodeId> RedisAdapter::parent(NodeId node) const {
  const RedisNode* at = find(node);
  return at ? at->parent : std::nullopt;
}

std::optional<std::string> RedisAdapter::reference_label(NodeId node) const {
  const RedisNode* at = find(node);
  if (at == nullptr || !at->parent) return std::nullopt;
  return nodes_[*at->parent].label;
}

std::vector<std::string> RedisAdapter::traits(NodeId node) const {
  const RedisNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Key && at->key != redis_no_key) {
    auto type = key_type(reads_, key_of(*at));
    if (!type) return {};
    return {std::move(*type)};
  }
  if (at->kind == Kind::Entry) return {"entry"};
  return {};
}

std::optional<Value> RedisAdapter::default_value(NodeId node) const {
  const RedisNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  switch (at->kind) {
    case Kind::Key: {
      if (at->key == redis_no_key) return std::nullopt;
      const std::string& key = key_of(*at);
      // Only a string has a text: another cached type needs no read.
      if (auto cached = reads_.type_cache.find(key); cached != reads_.type_cache.end() && cached->second != "string")
        return std::nullopt;
      KeyValue value = read_key_value(reads_, key);
      if (value.kind != KeyValue::Kind::String) return std::nullopt;
      return scalar_of(value.string);
    }
    case Kind::Field:
    case Kind::Item:
      return scalar_of(at->content().value);
    case Kind::Member:
      return Value::text(*at->label);
    default:
      return std::nullopt;
  }
}

std::optional<Value> RedisAdapter::property(NodeId node, std::string_view name) const {
  const RedisNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  switch (at->kind) {
    case Kind::Key: {
      const std::vector<NodeId> list = children(node);
      for (NodeId child : list) {
        const RedisNode& each = nodes_[child];
        if (each.kind == Kind::Field && each.label == name) {
          if (auto value = scalar_of(each.content().value)) return value;
        }
      }
      return std::nullopt;
    }
    case Kind::Entry:
      return scalar_member(at->content().fields, name);
    case Kind::Field:
    case Kind::Item:
      if (at->content().value.shape != RedisContent::Shape::object) return std::nullopt;
      return scalar_member(at->content().value.members, name);
    default:
      return std::nullopt;
  }
}

std::vector<Field> RedisAdapter::properties(NodeId node) const {
  const RedisNode* at = find(node);
  if (at == nullptr) return {};
  std::vector<Field> out;
  switch (at->kind) {
    case Kind::Key:
      for (NodeId child : children(node)) {
        const RedisNode& each = nodes_[child];
        if (each.kind != Kind::Field) continue;
        if (auto value = scalar_of(each.content().value)) out.push_back(Field{*each.label, std::move(*value)});
      }
      break;
    case Kind::Entry:
      append_scalar_members(at->content().fields, out);
      break;
    case Kind::Field:
    case Kind::Item:
      if (at->content().value.shape == RedisContent::Shape::object) append_scalar_members(at->content().value.members, out);
      break;
    default:
      break;
  }
  return out;
}

std::optional<Value> RedisAdapter::metadata(NodeId node, std::string_view name) const {
  const RedisNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  if (at->kind == Kind::Key && at->key != redis_no_key) {
    const std::string& key = key_of(*at);
    if (name == "key") return Value::text(key);
    if (name == "type") {
      auto type = key_type(reads_, key);
      if (!type) return std::nullopt;
      return Value::text(std::move(*type));
    }
    if (name == "ttl") {
      auto seconds = key_ttl(reads_, key);
      if (!seconds || *seconds < 0) return std::nullopt;
      return Value::duration(Duration{*seconds, 0});
    }
    return std::nullopt;
  }
  if (at->kind == Kind::Member && name == "score") return Value::real(at->content().score);
  if (at->kind == Kind::Entry && name == "ts") {
    // Floor division, so an id before the epoch keeps its nanoseconds positive.
    std::int64_t seconds = at->content().milliseconds / 1000;
    std::int64_t rest = at->content().milliseconds % 1000;
    if (rest < 0) {
      rest += 1000;
      --seconds;
    }
    return Value::instant(Instant{seconds, static_cast<std::uint32_t>(rest) * 1000000u, std::nullopt});
  }
  return std::nullopt;
}

std::span<const std::string_view> RedisAdapter::metadata_names(NodeId node) const {
  const RedisNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Key && at->key != redis_no_key) return key_attributes;
  if (at->kind == Kind::Member) return member_attributes;
  if (at->kind == Kind::Entry) return entry_attributes;
  return {};
}

bool RedisAdapter::walks_for_references() const { return false; }
bool RedisAdapter::defines_references() const { return true; }
bool RedisAdapter::is_tree() const { return true; }

std::optional<NodeId> RedisAdapter::resolve(NodeId node, std::string_view property_name,
                                            std::optional<std::string_view> label) const {
  std::optional<Value> value = property(node, property_name);
  if (!value) value = default_value(node);
  if (!value) return std::nullopt;
  std::string text;
  display_value(*value, text);
  if (label && *label != "*") {
    std::string labelled(*label);
    labelled.append(":").append(text);
    if (auto found = key_index_.find(labelled); found != key_index_.end()) return found->second;
  }
  if (auto found = key_index_.find(text); found != key_index_.end()) return found->second;
  return std::nullopt;
}

std::string RedisAdapter::node_path(NodeId node) const {
  if (node >= nodes_.size()) return "/";
  return labelled_node_path(
      node, nodes_.size(), [&](NodeId id) { return nodes_[id].parent; },
      [&](NodeId id) { return nodes_[id].label ? &*nodes_[id].label : nullptr; });
}

std::string redis_node_path(const RedisAdapter& source, NodeId node) { return source.node_path(node); }

std::expected<std::shared_ptr<const RedisAdapter>, RedisError> open_redis_source(std::string_view target) {
  auto parsed = parse_redis_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto connection = connect_redis(std::string_view(parsed->url));
  if (!connection) return std::unexpected(RedisError::api(std::move(connection.error())));
  auto keys = walk_redis_keys(*connection, parsed->pattern);
  if (!keys) return std::unexpected(RedisError::api(std::move(keys.error())));
  return std::make_shared<const RedisAdapter>(std::move(*connection), build_key_tree(std::move(*keys)));
}

}  // namespace nilvo
