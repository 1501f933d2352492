#include "nilvo-kafka/src/client/client.hpp"

#include "nilvo-kafka/src/client/retry.hpp"
#include "nilvo-kafka/src/client/wire.hpp"

#include <algorithm>

namespace nilvo {

namespace {

constexpr std::int32_t longest_throttle_ms = 30000;


}  // namespace

void kafka_throttle(const KafkaClientHooks* hooks, std::int32_t throttle_ms) {
  if (throttle_ms > 0) kafka_sleep(hooks, std::min(throttle_ms, longest_throttle_ms) / 1000.0);
}

KafkaResult<KafkaMetadata> read_kafka_metadata(std::string_view body, std::int16_t version,
                                               const KafkaClientHooks* hooks) {
  KafkaReader in(body);
  KafkaMetadata out;
  if (version >= 3) {
    NILVO_KAFKA_TRY(throttle, in.i32());
    kafka_throttle(hooks, *throttle);
  }
  NILVO_KAFKA_TRY(brokers, in.array_count(12));
  for (std::int32_t i = 0; i < *brokers; ++i) {
    NILVO_KAFKA_TRY(node, in.i32());
    NILVO_KAFKA_TRY(host, in.string());
    NILVO_KAFKA_TRY(port, in.i32());
    NILVO_KAFKA_TRY(rack, in.nullable_string());
    std::string h(*host);
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    out.brokers[*node] = h + ":" + std::to_string(*port);
  }
  NILVO_KAFKA_TRY(cluster, in.nullable_string());
  NILVO_KAFKA_TRY(controller, in.i32());
  NILVO_KAFKA_TRY(topics, in.array_count(9));
  out.topics.reserve(static_cast<std::size_t>(*topics));
  for (std::int32_t t = 0; t < *topics; ++t) {
    KafkaTopicMetadata topic;
    NILVO_KAFKA_TRY(code, in.i16());
    NILVO_KAFKA_TRY(name, in.string());
    NILVO_KAFKA_TRY(internal, in.boolean());
    topic.error_code = *code;
    topic.name = std::string(*name);
    topic.internal = *internal;
    NILVO_KAFKA_TRY(partitions, in.array_count(18));
    topic.partitions.reserve(static_cast<std::size_t>(*partitions));
    for (std::int32_t p = 0; p < *partitions; ++p) {
      KafkaTopicMetadata::Partition part;
      NILVO_KAFKA_TRY(pcode, in.i16());
      NILVO_KAFKA_TRY(id, in.i32());
      NILVO_KAFKA_TRY(leader, in.i32());
      part.error_code = *pcode;
      part.id = *id;
      part.leader = *leader;
      for (int list = 0; list < 2; ++list) {  // replicas, in-sync replicas
        NILVO_KAFKA_TRY(n, in.array_count(4));
        if (auto skipped = in.raw(static_cast<std::size_t>(*n) * 4); !skipped) return std::unexpected(skipped.error());
      }
      topic.partitions.push_back(part);
    }
    out.topics.push_back(std::move(topic));
  }
  return out;
}

KafkaResult<std::unique_ptr<KafkaConnection>> KafkaClient::connect_to(const std::string& broker) const {
  return KafkaConnection::open(broker, state_->settings);
}

KafkaResult<KafkaMetadata> KafkaClient::metadata_once(const std::vector<std::string>* topics) {
  State& s = *state_;
  if (s.connection == nullptr || s.connection->broken()) {
    s.connection.reset();
    // A known broker of the cluster first, then the bootstrap list.
    std::vector<std::string> candidates;
    for (const auto& [id, address] : s.brokers) candidates.push_back(address);
    for (const auto& b : s.settings.brokers) candidates.push_back(b);
    if (candidates.empty())
      return std::unexpected(KafkaClientError::connection("error getting cluster metadata: no broker given", false));
    std::optional<KafkaClientError> last;
    for (const auto& broker : candidates) {
      auto opened = connect_to(broker);
      if (opened) {
        s.connection = std::move(*opened);
        break;
      }
      if (!opened.error().retriable()) return std::unexpected(opened.error());
      last = opened.error();
    }
    if (s.connection == nullptr) return std::unexpected(*last);
  }
  KafkaWriter out;
  if (topics == nullptr) {
    out.array_count(-1);
  } else {
    out.array_count(static_cast<std::int32_t>(topics->size()));
    for (const auto& t : *topics) out.string(t);
  }
  // Version 4 (newer brokers no longer take older ones), else 2 (same
  // answer without the throttle time, and no choice of topic creation).
  std::int16_t version = 4;
  if (!s.connection->require_version(kafka_api::metadata, version)) version = 2;
  if (auto ok = s.connection->require_version(kafka_api::metadata, version); !ok) {
    return std::unexpected(KafkaClientError::request(
        "Cannot find matching version for: Metadata v2 or v4", false));
  }
  if (version >= 4) out.i8(0);  // no automatic topic creation
  auto body = s.connection->request(kafka_api::metadata, version, out.data());
  if (!body) return std::unexpected(body.error());
  auto metadata = read_kafka_metadata(*body, version, s.settings.hooks.get());
  if (!metadata) return std::unexpected(metadata.error());
  if (!metadata->brokers.empty()) s.brokers = metadata->brokers;
  return metadata;
}

KafkaResult<KafkaMetadata> KafkaClient::metadata(const std::vector<std::string>* topics, bool retry) {
  if (!retry) return metadata_once(topics);
  return kafka_with_retries<KafkaMetadata>(state_->settings.retry, state_->settings.hooks.get(),
                                           [&] { return metadata_once(topics); });
}

KafkaResult<std::pair<KafkaClient, std::vector<KafkaTopic>>> connect_and_list_topics(KafkaClientSettings settings) {
  auto state = std::make_shared<KafkaClient::State>();
  state->settings = std::move(settings);
  KafkaClient client(state);
  // The cluster's brokers first (no topics asked), then every topic.
  const std::vector<std::string> none;
  auto cluster = client.metadata(&none);
  if (!cluster) {
    if (cluster.error().kind() == KafkaClientError::Kind::Server)
      return std::unexpected(KafkaClientError::connection("error getting cluster metadata: " + cluster.error().display(), false));
    return std::unexpected(cluster.error());
  }
  auto all = client.metadata(nullptr);
  if (!all) return std::unexpected(all.error());
  std::vector<KafkaTopic> topics;
  topics.reserve(all->topics.size());
  for (auto& t : all->topics) {
    if (t.error_code != 0) continue;
    KafkaTopic topic{std::move(t.name), {}};
    topic.partitions.reserve(t.partitions.size());
    for (const auto& p : t.partitions) topic.partitions.push_back(p.id);
    std::sort(topic.partitions.begin(), topic.partitions.end());
    topic.partitions.erase(std::unique(topic.partitions.begin(), topic.partitions.end()), topic.partitions.end());
    topics.push_back(std::move(topic));
  }
  return std::pair{std::move(client), std::move(topics)};
}

}  // namespace nilvo
