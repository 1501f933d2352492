#pragma once

// The Redis source: one database's keys as a read-only tree split at ':'
// (the key tree, built at open), each key's value read on first need and
// taken apart one level at a time into Field, Item, Member and Entry nodes
// kept for the source's life. A key node's traits are its type; its
// attributes "key", "type" and "ttl"; a hash's or a JSON object's scalar
// fields are its properties; `resolve` follows a value to the key
// "LABEL:VALUE", else to the key VALUE. Ids are arena indices: one never
// issued answers empty. Read failures are recorded as the run's source error.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-redis/src/error/error.hpp"
#include "nilvo-redis/src/keys/keys.hpp"
#include "nilvo-redis/src/values/values.hpp"

#include <expected>
#include <memory>
#include <span>
#include <string_view>

namespace nilvo {

class RedisAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_redis::RedisAdapter";

  RedisAdapter(RedisConnection connection, RedisKeyTree tree);

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<std::string> reference_label(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::vector<Field> properties(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  bool walks_for_references() const override;
  bool defines_references() const override;
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  bool is_tree() const override;

  // "/" and the labels of the labelled ancestors, root first.
  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }

 private:
  const RedisNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  const std::string& key_of(const RedisNode& node) const { return keys_[node.key]; }
  std::vector<NodeId> append_nodes(std::vector<RedisNode> made) const;
  std::vector<NodeId> materialize_children(const KeyValue& value, NodeId node) const;
  void list_value_children(NodeId node) const;

  mutable RedisKeyReads reads_;
  mutable std::vector<RedisNode> nodes_;
  std::vector<std::string> keys_;
  std::unordered_map<std::string_view, NodeId> key_index_;
};

// Connects, walks the keys and builds the tree; failures "redis: {why}" or
// the bad target.
std::expected<std::shared_ptr<const RedisAdapter>, RedisError> open_redis_source(std::string_view target);

std::string redis_node_path(const RedisAdapter& source, NodeId node);

}  // namespace nilvo
