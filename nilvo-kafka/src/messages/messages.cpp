/*
 * Turns fetched records into messages for output, and filters and sorts topics and messages. The
 * time bounds are applied per record during conversion; ordering is a separate step over the
 * collected list.
 */
#include "nilvo-kafka/src/messages/messages.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <algorithm>
#include <tuple>

namespace nilvo {

std::optional<KafkaMessage> kafka_message(KafkaRecord&& record, std::int32_t partition,
                                          const std::optional<KafkaBound>& from, const std::optional<KafkaBound>& until) {
  // Floor division: a timestamp before the epoch keeps its nanoseconds positive.
  std::int64_t seconds = record.timestamp_ms / 1000;
  std::int64_t rest = record.timestamp_ms % 1000;
  // For -1 ms the division gives 0 and -1, which become -1 s and 999000000 ns.
  if (rest < 0) {
    rest += 1000;
    seconds -= 1;
  }
  const KafkaBound at{seconds, static_cast<std::uint32_t>(rest) * 1000000u};
  // `from` is inclusive and `until` exclusive. Testing first spares dropped records the decoding.
  if ((from && at < *from) || (until && at >= *until)) return std::nullopt;
  KafkaMessage m;
  m.seconds = at.seconds;
  m.nanos = at.nanos;
  m.offset = record.offset;
  m.partition = partition;
  // A key that is not valid UTF-8 is left unset, whereas header values get replacement characters.
  if (record.key && utf8_valid_up_to(*record.key) == record.key->size()) m.key = std::move(*record.key);
  m.headers.reserve(record.headers.size());
  for (auto& [name, bytes] : record.headers) {
    std::string text = utf8_valid_up_to(bytes) == bytes.size() ? std::move(bytes) : decode_utf8_replacing(bytes);
    m.headers.emplace_back(name, std::move(text));
  }
  m.payload = decode_payload(record.value);
  return m;
}

std::vector<KafkaTopic> filter_topics(std::vector<KafkaTopic> topics, const std::optional<std::vector<std::string>>& wanted,
                                      bool internal) {
  std::vector<KafkaTopic> out;
  for (auto& t : topics) {
    // Runs before the name check, so a "__" topic is dropped even when wanted, unless `internal`
    // is set.
    if (!internal && t.name.starts_with("__")) continue;
    // An empty list, unlike an absent one, matches no topic.
    if (wanted && std::find(wanted->begin(), wanted->end(), t.name) == wanted->end()) continue;
    out.push_back(std::move(t));
  }
  return out;
}

void sort_topics(std::vector<KafkaTopic>& topics) {
  std::stable_sort(topics.begin(), topics.end(), [](const KafkaTopic& a, const KafkaTopic& b) { return a.name < b.name; });
}

// Partition and offset settle equal timestamps, so the order does not depend on how the messages
// arrived.
void sort_messages(std::vector<KafkaMessage>& messages) {
  std::stable_sort(messages.begin(), messages.end(), [](const KafkaMessage& a, const KafkaMessage& b) {
    return std::tie(a.seconds, a.nanos, a.partition, a.offset) < std::tie(b.seconds, b.nanos, b.partition, b.offset);
  });
}

}  // namespace nilvo
