/*
 * Serves a Kafka cluster as a tree whose nodes sit in one growing vector, a NodeId being the index
 * into it. The constructor lays down the root and the topics; everything below is added by
 * load_children, which fetches a topic's messages or unfolds a JSON payload once and keeps the
 * child list on the node. These loads run inside const methods and append to mutable vectors, so a
 * pointer or reference into nodes_ must not be used after one. Names, values and metadata are read
 * from what is already there, while resolve loads the topics it has to search.
 */
#include "nilvo-kafka/src/adapter/adapter.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-kafka/src/client/fetch.hpp"

#include <array>

namespace nilvo {

namespace {

using Kind = KafkaNode::Kind;

// metadata_names returns spans over these arrays, so they need static storage. Each name listed
// here has its own branch in metadata, and the two have to be kept in step.
constexpr std::array<std::string_view, 1> topic_attributes = {"partitions"};
constexpr std::array<std::string_view, 5> message_attributes = {"ts", "key", "topic", "offset", "partition"};

}  // namespace

// The root takes id 0 and the topics follow in the given order: with three topics, ids 1 to 3 hold
// topic indices 0 to 2. A topic's children stay unset, which marks it as not yet fetched, while
// the root's list is set at once.
KafkaAdapter::KafkaAdapter(KafkaClient client, KafkaTarget target, std::vector<KafkaTopic> topics)
    : client_(std::move(client)), target_(std::move(target)) {
  nodes_.push_back(KafkaNode{});
  std::vector<NodeId> top;
  top.reserve(topics.size());
  for (auto& t : topics) {
    KafkaNode node;
    node.parent = 0;
    // Copied, since the name itself is moved into the TopicState below.
    node.label = t.name;
    node.kind = Kind::Topic;
    node.topic = static_cast<std::uint32_t>(topics_.size());
    top.push_back(nodes_.size());
    nodes_.push_back(std::move(node));
    topics_.push_back(TopicState{std::move(t.name), std::move(t.partitions), {}});
  }
  nodes_[0].children = std::move(top);
}

std::expected<std::shared_ptr<const KafkaAdapter>, KafkaError> KafkaAdapter::open(std::string_view target) {
  return open(target, {});
}

std::expected<std::shared_ptr<const KafkaAdapter>, KafkaError> KafkaAdapter::open(
    std::string_view target, const std::function<void(KafkaClientSettings&)>& adjust) {
  auto parsed = parse_kafka_target(target);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  KafkaClientSettings settings;
  settings.brokers = parsed->brokers;
  settings.sasl = parsed->sasl;
  if (parsed->tls) {
    settings.tls = kafka_tls();
    if (settings.tls == nullptr) return std::unexpected(KafkaError::api("tls: the TLS set-up was refused"));
  }
  // Runs after the target's own settings are filled in and before connecting, so the caller can
  // override any of them.
  if (adjust) adjust(settings);
  auto connected = connect_and_list_topics(std::move(settings));
  if (!connected) return std::unexpected(KafkaError::api(connected.error().display()));
  std::vector<KafkaTopic> topics = filter_topics(std::move(connected->second), parsed->topics, parsed->internal);
  // The order made here fixes the topics' ids and the order of the root's children.
  sort_topics(topics);
  // The password is needed no more once connected: only the settings keep it.
  parsed->sasl.reset();
  return std::make_shared<const KafkaAdapter>(std::move(connected->first), std::move(*parsed), std::move(topics));
}

// Reads all partitions first and touches the node vectors only when every one succeeded, so a
// failure leaves no partial timeline.
std::vector<NodeId> KafkaAdapter::load_topic(NodeId node) const {
  const std::uint32_t index = nodes_[node].topic;
  const std::string name = topics_[index].name;
  const std::vector<std::int32_t> partitions = topics_[index].partitions;
  std::vector<KafkaMessage> messages;
  // Declared outside the loop so that one allowance covers all partitions of the topic.
  std::uint64_t budget = byte_limit_;
  for (const std::int32_t partition : partitions) {
    auto records = fetch_partition_records(client_, name, partition, &budget, kafka_message_slot);
    if (!records) {
      const KafkaClientError& e = records.error();
      // The limit case is told apart by the start of its text, so this prefix must match the
      // wording of the fetch error. For a topic orders at the default limit the text becomes
      // "orders: records exceed 1073741824 bytes; narrow the mount with topics="; another failure
      // in partition 3 starts with "orders/3: ".
      const bool over = e.kind() == KafkaClientError::Kind::Request && e.detail().starts_with("records exceed ");
      const std::string inner = over ? name + ": records exceed " + std::to_string(byte_limit_) +
                                           " bytes; narrow the mount with topics="
                                     : name + "/" + std::to_string(partition) + ": " + e.display();
      record_source_error("kafka: reading topic " + name + ": " + KafkaError::api(inner).message());
      // The topic's children stay unset, so a later call fetches again.
      return {};
    }
    for (KafkaRecord& r : *records)
      if (auto m = kafka_message(std::move(r), partition, target_.from, target_.until)) messages.push_back(std::move(*m));
  }
  // Must come before ids are given out: both the child order and the choice of the latest message
  // per key follow from it.
  sort_messages(messages);
  std::vector<NodeId> made;
  made.reserve(messages.size());
  nodes_.reserve(nodes_.size() + messages.size());
  TopicState& topic = topics_[index];
  for (KafkaMessage& m : messages) {
    KafkaNode child;
    child.parent = node;
    child.label = m.key;
    child.kind = Kind::Message;
    child.topic = index;
    // The index the message will have once it is pushed at the end of this pass.
    child.message = static_cast<std::uint32_t>(messages_.size());
    child.payload = m.payload;
    const NodeId id = nodes_.size();
    // A later message replaces an earlier one with the same key, so the last in sorted order wins.
    // Messages without a key get no entry. This has to happen before m is moved away.
    if (m.key) topic.latest.insert_or_assign(*m.key, id);
    made.push_back(id);
    nodes_.push_back(std::move(child));
    messages_.push_back(std::move(m));
  }
  nodes_[node].children = made;
  return made;
}

void KafkaAdapter::load_payload_children(NodeId node) const {
  // A copy, because add appends to nodes_ and may reallocate it, which would leave a reference to
  // the node's payload dangling.
  const KafkaJson payload = nodes_[node].payload;
  const Document& d = payload.document();
  std::vector<NodeId> made;
  const auto add = [&](std::optional<std::string> label, const Document& inside) {
    KafkaNode child;
    child.parent = node;
    child.label = std::move(label);
    child.kind = Kind::Value;
    child.payload = payload.part(inside);
    made.push_back(nodes_.size());
    nodes_.push_back(std::move(child));
  };
  if (d.is(DocumentKind::Object)) {
    for (const DocumentMember& m : d.as_object()) add(m.name.str(), m.value);
  } else if (d.is(DocumentKind::Array)) {
    for (const Document& e : d.as_array()) add(std::nullopt, e);
  }
  // Set even when the payload is a scalar or an empty container: an empty list means loaded, an
  // unset one means not loaded.
  nodes_[node].children = std::move(made);
}

std::vector<NodeId> KafkaAdapter::load_children(NodeId node) const {
  const KafkaNode* at = find(node);
  if (at == nullptr) return {};
  // This also answers for the root, whose list the constructor set.
  if (at->children) return *at->children;
  switch (at->kind) {
    case Kind::Root: return {};
    case Kind::Topic: return load_topic(node);
    case Kind::Message:
    // Reads the node again by index, since the load may have moved nodes_ and left at dangling.
    case Kind::Value: load_payload_children(node); return *nodes_[node].children;
  }
  return {};
}

std::vector<NodeId> KafkaAdapter::children(NodeId node) const { return load_children(node); }

std::optional<std::string> KafkaAdapter::name(NodeId node) const {
  const KafkaNode* at = find(node);
  return at ? at->label : std::nullopt;
}

std::optional<NodeId> KafkaAdapter::parent(NodeId node) const {
  const KafkaNode* at = find(node);
  return at ? at->parent : std::nullopt;
}

// A message answers with its topic's name. A topic gets nothing, because its parent, the root, has
// no label.
std::optional<std::string> KafkaAdapter::reference_label(NodeId node) const {
  const KafkaNode* at = find(node);
  if (at == nullptr || !at->parent) return std::nullopt;
  return nodes_[*at->parent].label;
}

std::vector<std::string> KafkaAdapter::traits(NodeId node) const {
  const KafkaNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Topic) return {"topic"};
  if (at->kind == Kind::Message) return {"message"};
  return {};
}

std::optional<Value> KafkaAdapter::default_value(NodeId node) const {
  const KafkaNode* at = find(node);
  if (at == nullptr || (at->kind != Kind::Message && at->kind != Kind::Value)) return std::nullopt;
  return payload_value(at->payload);
}

std::optional<Value> KafkaAdapter::property(NodeId node, std::string_view name) const {
  const KafkaNode* at = find(node);
  if (at == nullptr || (at->kind != Kind::Message && at->kind != Kind::Value) || !at->payload.is_object())
    return std::nullopt;
  // With duplicate member names the first match is returned, whereas properties lists each one
  // that has a value.
  for (const DocumentMember& m : at->payload.document().as_object())
    if (m.name == name) return payload_value(at->payload.part(m.value));
  return std::nullopt;
}

std::vector<Field> KafkaAdapter::properties(NodeId node) const {
  const KafkaNode* at = find(node);
  std::vector<Field> out;
  if (at == nullptr || (at->kind != Kind::Message && at->kind != Kind::Value) || !at->payload.is_object()) return out;
  for (const DocumentMember& m : at->payload.document().as_object())
    if (auto v = payload_value(at->payload.part(m.value))) out.push_back(Field{m.name.str(), std::move(*v)});
  return out;
}

std::optional<Value> KafkaAdapter::metadata(NodeId node, std::string_view name) const {
  const KafkaNode* at = find(node);
  if (at == nullptr) return std::nullopt;
  if (at->kind == Kind::Topic) {
    // Known from the listing at open, so no message is fetched.
    if (name == "partitions") return Value::integer(static_cast<std::int64_t>(topics_[at->topic].partitions.size()));
    return std::nullopt;
  }
  if (at->kind != Kind::Message) return std::nullopt;
  const KafkaMessage& m = messages_[at->message];
  if (name == "ts") return Value::instant(Instant{m.seconds, m.nanos, std::nullopt});
  // A message without a key answers nothing here and does not fall through to a header called key.
  if (name == "key") return m.key ? std::optional<Value>(Value::text(*m.key)) : std::nullopt;
  if (name == "topic") return Value::text(topics_[at->topic].name);
  if (name == "offset") return Value::integer(m.offset);
  if (name == "partition") return Value::integer(m.partition);
  // Reached only for names not handled above, so a header called ts or offset is hidden by the
  // attribute.
  for (const auto& [header, value] : m.headers)
    if (header == name) return Value::text(value);
  return std::nullopt;
}

// Header names are not listed, although metadata answers to them.
std::span<const std::string_view> KafkaAdapter::metadata_names(NodeId node) const {
  const KafkaNode* at = find(node);
  if (at == nullptr) return {};
  if (at->kind == Kind::Topic) return topic_attributes;
  if (at->kind == Kind::Message) return message_attributes;
  return {};
}

bool KafkaAdapter::walks_for_references() const { return false; }
bool KafkaAdapter::defines_references() const { return true; }
bool KafkaAdapter::is_tree() const { return true; }

// Turns the property's value into text and looks it up as a message key in the topics named by the
// candidates, in their order. A candidate with no such topic, or whose topic lacks the key, gives
// way to the next.
std::optional<NodeId> KafkaAdapter::resolve(NodeId node, std::string_view property_name,
                                            std::optional<std::string_view> label) const {
  const std::optional<Value> value = property(node, property_name);
  if (!value) return std::nullopt;
  std::string key;
  display_value(*value, key);
  for (const std::string& candidate : reference_candidates(property_name, label)) {
    // A copy, because load_children can reallocate nodes_ and move the root that owns this list.
    const std::vector<NodeId> top = *nodes_[0].children;
    for (const NodeId topic : top) {
      if (nodes_[topic].label != candidate) continue;
      // Fills the topic's latest map, so it must precede the lookup. After a failed fetch the map
      // is empty and the search goes on.
      load_children(topic);
      const auto& latest = topics_[nodes_[topic].topic].latest;
      if (auto found = latest.find(key); found != latest.end()) return found->second;
      // Leaves only the topic loop; the next candidate is still tried.
      break;
    }
  }
  return std::nullopt;
}

// Collects segments from the node up to the root, then joins them in reverse. Member id of a
// keyless message at partition 2, offset 17 in topic orders gives "/orders/@p2:17/id". Array
// elements add no segment, so they share their array's path, and an unknown id answers like the
// root.
std::string KafkaAdapter::node_path(NodeId node) const {
  if (node >= nodes_.size()) return "/";
  std::vector<std::string> segments;
  std::optional<NodeId> at = node;
  // Parents always have lower ids, so the walk ends.
  for (std::size_t steps = 0; at && steps < nodes_.size(); ++steps) {
    const KafkaNode& n = nodes_[*at];
    if (n.label) segments.push_back(*n.label);
    else if (n.kind == Kind::Message)
      segments.push_back("@p" + std::to_string(messages_[n.message].partition) + ":" +
                         std::to_string(messages_[n.message].offset));
    at = n.parent;
  }
  std::string path;
  for (auto s = segments.rbegin(); s != segments.rend(); ++s) path.append("/").append(*s);
  return path.empty() ? "/" : path;
}

std::string kafka_node_path(const KafkaAdapter& source, NodeId node) { return source.node_path(node); }

}  // namespace nilvo
