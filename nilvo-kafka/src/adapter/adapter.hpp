#pragma once

// The Kafka source: a cluster's topics as the root's children (listed once at
// open), a topic's messages fetched on first need from every partition and
// kept as one timeline (timestamp, partition, offset) named by key, a JSON
// object's members and an array's elements below a message. Attributes: a
// topic's "partitions"; a message's "ts", "key", "topic", "offset",
// "partition", and any other name reads the header of that name. A member
// follows to the latest message keyed by its value in the topic it names.
// Ids are arena indices: one never issued answers empty. Fetch failures are
// recorded as the run's source error.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-kafka/src/client/client.hpp"
#include "nilvo-kafka/src/error/error.hpp"
#include "nilvo-kafka/src/messages/messages.hpp"
#include "nilvo-kafka/src/target/target.hpp"

#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

namespace nilvo {

struct KafkaNode {
  enum class Kind : std::uint8_t { Root, Topic, Message, Value };
  std::optional<NodeId> parent;
  std::optional<std::string> label;
  Kind kind = Kind::Root;
  std::optional<std::vector<NodeId>> children;
  std::uint32_t topic = 0;    // topic and message nodes: index of the topic
  std::uint32_t message = 0;  // message nodes: index of the message
  KafkaJson payload;          // message and value nodes
};

// Keys, values and headers of one topic's records together, past which the
// topic answers empty.
inline constexpr std::uint64_t kafka_topic_byte_limit = 1073741824;

// What one message costs the source beside its bytes, charged against that limit:
// its record while its partition is read (in a vector that may hold twice as many),
// then the message, its payload's document (shared), its node and its id, each
// allocation with the allocator's own head.
inline constexpr std::uint64_t kafka_message_slot = 2 * sizeof(KafkaRecord) + sizeof(KafkaMessage) +
                                                    sizeof(KafkaNode) + sizeof(NodeId) + sizeof(Document) + 64;

class KafkaAdapter final : public Adapter {
 public:
  static constexpr std::string_view qualified_type_name = "nilvo_kafka::KafkaAdapter";

  // Connects, lists the topics and builds the root and the topic nodes.
  static std::expected<std::shared_ptr<const KafkaAdapter>, KafkaError> open(std::string_view target);
  // The same with the client's settings adjusted first (the tests' clock and CA).
  static std::expected<std::shared_ptr<const KafkaAdapter>, KafkaError> open(
      std::string_view target, const std::function<void(KafkaClientSettings&)>& adjust);

  KafkaAdapter(KafkaClient client, KafkaTarget target, std::vector<KafkaTopic> topics);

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

  // The messages of a topic, fetched the first time.
  std::vector<NodeId> load_children(NodeId node) const;
  // "/" and the segments of the node's ancestors: labels, "@p{partition}:{offset}"
  // for a message without a key, nothing for an array element.
  std::string node_path(NodeId node) const;
  std::size_t node_count() const noexcept { return nodes_.size(); }
  // Lowers the per-topic byte bound (the tests).
  void set_topic_byte_limit(std::uint64_t limit) const { byte_limit_ = limit; }

 private:
  struct TopicState {
    std::string name;
    std::vector<std::int32_t> partitions;
    // The latest message node of each key, once fetched.
    std::unordered_map<std::string, NodeId> latest;
  };
  const KafkaNode* find(NodeId node) const noexcept { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  std::vector<NodeId> load_topic(NodeId node) const;
  void load_payload_children(NodeId node) const;

  mutable KafkaClient client_;
  KafkaTarget target_;
  mutable std::vector<KafkaNode> nodes_;
  mutable std::vector<TopicState> topics_;
  mutable std::vector<KafkaMessage> messages_;
  mutable std::uint64_t byte_limit_ = kafka_topic_byte_limit;
};

std::string kafka_node_path(const KafkaAdapter& source, NodeId node);

}  // namespace nilvo
