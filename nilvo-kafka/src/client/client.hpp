#pragma once

// The Kafka client: a shared handle on the broker connections, the cached
// cluster metadata and the retry policy; connecting lists the topics, and
// (fetch.hpp) a partition is read whole.

#include "nilvo-kafka/src/client/connection.hpp"
#include "nilvo-kafka/src/client/errors.hpp"
#include "nilvo-kafka/src/client/settings.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

struct KafkaTopic {
  std::string name;
  // Ascending, each once.
  std::vector<std::int32_t> partitions;
};

// One topic of a metadata answer, as the broker wrote it.
struct KafkaTopicMetadata {
  std::int16_t error_code = 0;
  std::string name;
  bool internal = false;
  struct Partition {
    std::int16_t error_code = 0;
    std::int32_t id = 0;
    std::int32_t leader = -1;
  };
  std::vector<Partition> partitions;
};

struct KafkaMetadata {
  std::map<std::int32_t, std::string> brokers;  // node id → "HOST:PORT"
  std::vector<KafkaTopicMetadata> topics;
};

class KafkaClient {
 public:
  const KafkaClientSettings& settings() const noexcept { return state_->settings; }

  // A metadata request (all topics when `topics` is none), on the kept
  // connection, reconnecting to a known broker when it broke; retried
  // unless `retry` is false.
  KafkaResult<KafkaMetadata> metadata(const std::vector<std::string>* topics, bool retry = true);
  // A new connection to the broker with this node id (known from the
  // metadata), or to "HOST:PORT" itself.
  KafkaResult<std::unique_ptr<KafkaConnection>> connect_to(const std::string& broker) const;
  const std::map<std::int32_t, std::string>& brokers() const noexcept { return state_->brokers; }

  struct State {
    KafkaClientSettings settings;
    std::unique_ptr<KafkaConnection> connection;
    std::map<std::int32_t, std::string> brokers;
  };

 private:
  explicit KafkaClient(std::shared_ptr<State> state) : state_(std::move(state)) {}
  friend KafkaResult<std::pair<KafkaClient, std::vector<KafkaTopic>>> connect_and_list_topics(KafkaClientSettings);
  KafkaResult<KafkaMetadata> metadata_once(const std::vector<std::string>* topics);

  std::shared_ptr<State> state_;
};

// Connects to a bootstrap broker (the first that answers, in the order
// given), learns the cluster, and lists the topics without an error code in
// the order of the answer, internal ones included.
KafkaResult<std::pair<KafkaClient, std::vector<KafkaTopic>>> connect_and_list_topics(KafkaClientSettings settings);

// Reads a Metadata v2 or v4 response body.
KafkaResult<KafkaMetadata> read_kafka_metadata(std::string_view body, std::int16_t version,
                                               const KafkaClientHooks* hooks);

// Waits out a throttle time the broker asked for (capped at 30 s).
void kafka_throttle(const KafkaClientHooks* hooks, std::int32_t throttle_ms);

}  // namespace nilvo
