#pragma once

// Records as messages: the window applied, the key kept when it is UTF-8,
// header bytes read as UTF-8 (U+FFFD for invalid sequences), the value
// decoded; the topics a mount shows, and the one timeline of a topic's
// messages (timestamp, partition, offset).

#include "nilvo-kafka/src/client/client.hpp"
#include "nilvo-kafka/src/client/records.hpp"
#include "nilvo-kafka/src/payload/payload.hpp"
#include "nilvo-kafka/src/target/target.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

struct KafkaMessage {
  std::vector<std::pair<std::string, std::string>> headers;  // by name
  std::optional<std::string> key;
  KafkaJson payload;
  std::int64_t offset = 0;
  std::int64_t seconds = 0;
  std::int32_t partition = 0;
  std::uint32_t nanos = 0;
};

// The record as a message, or none when the window leaves it out.
std::optional<KafkaMessage> kafka_message(KafkaRecord&& record, std::int32_t partition,
                                          const std::optional<KafkaBound>& from, const std::optional<KafkaBound>& until);

// Internal topics ("__…") dropped unless shown; only the wanted names when a filter is given.
std::vector<KafkaTopic> filter_topics(std::vector<KafkaTopic> topics, const std::optional<std::vector<std::string>>& wanted,
                                      bool internal);
// By name as bytes, ascending (stable).
void sort_topics(std::vector<KafkaTopic>& topics);
// By timestamp, then partition, then offset (stable).
void sort_messages(std::vector<KafkaMessage>& messages);

}  // namespace nilvo
