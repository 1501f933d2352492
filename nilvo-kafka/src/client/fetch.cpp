/*
 * Reads one partition from its earliest offset up to the end offset seen at the start. Both
 * offsets are asked for first, then fetches repeat from a moving position until the end is reached
 * or an answer brings neither records nor progress. Requests go through a partition client that
 * finds the leader when needed and keeps its connection between calls. Each operation runs inside
 * a retry wrapper that drops the leader when the broker's error says it is the wrong one.
 */
#include "nilvo-kafka/src/client/fetch.hpp"

#include "nilvo-kafka/src/client/retry.hpp"
#include "nilvo-kafka/src/client/wire.hpp"

namespace nilvo {

namespace {


// The request and response layouts below are written field by field for exactly these two
// versions, so changing a number means changing the matching code as well.
constexpr std::int16_t list_offsets_version = 2;
constexpr std::int16_t fetch_version = 4;
// Used both as the limit for the whole response and as the limit for the partition.
constexpr std::int32_t fetch_max_bytes = 8388607;
constexpr std::int32_t fetch_max_wait_ms = 500;
constexpr std::int8_t read_committed = 1;

KafkaClientError bad_answer(std::string why) { return KafkaClientError::invalid_response(std::move(why)); }

// The partition client: its leader's connection, looked up again after a
// failure that drops it.
class PartitionClient {
 public:
  // The client is held by reference and must outlive this object, while the topic is copied. No
  // connection is made until the first request.
  PartitionClient(KafkaClient& client, const std::string& topic, std::int32_t partition)
      : client_(client), topic_(topic), partition_(partition) {}

  // One request of a retried operation, on the leader's connection.
  KafkaResult<std::string> request(std::int16_t api_key, std::int16_t version, std::string_view body) {
    if (leader_ == nullptr || leader_->broken()) {
      // Cleared before the lookup, so that if the lookup fails the next attempt starts another
      // one.
      leader_.reset();
      NILVO_KAFKA_TRY(found, find_leader());
      leader_ = std::move(*found);
    }
    // A version mismatch is returned before anything is sent, so the leader's connection stays
    // usable.
    if (auto ok = leader_->require_version(api_key, version); !ok) return std::unexpected(ok.error());
    return leader_->request(api_key, version, body);
  }
  // After a server error that moves the leader.
  void drop_leader() { leader_.reset(); }
  std::string describe(std::string_view what) const {
    return std::string(what) + " " + topic_ + "/" + std::to_string(partition_);
  }

 private:
  // Fetches metadata, walks to the wanted topic and partition, and connects to the broker listed
  // as leader. Failures found in the metadata are reported as server errors with a protocol code,
  // so they can be judged like a broker's own answer.
  KafkaResult<std::unique_ptr<KafkaConnection>> find_leader() {
    const std::vector<std::string> topics{topic_};
    NILVO_KAFKA_TRY(metadata, client_.metadata(&topics, false));
    const std::string request = describe("Metadata");
    for (const auto& t : metadata->topics) {
      if (t.name != topic_) continue;
      if (t.error_code != 0) return std::unexpected(KafkaClientError::server(t.error_code, "", request, "topic error"));
      for (const auto& p : t.partitions) {
        if (p.id != partition_) continue;
        if (p.error_code != 0)
          return std::unexpected(KafkaClientError::server(p.error_code, "", request, "partition error"));
        const auto broker = metadata->brokers.find(p.leader);
        // A partition without a leader has a negative id, and a leader may also be absent from the
        // broker list. Both become leader_not_available.
        if (p.leader < 0 || broker == metadata->brokers.end())
          return std::unexpected(KafkaClientError::server(kafka_code::leader_not_available, "", request,
                                                          "leader " + std::to_string(p.leader) + " unknown"));
        return client_.connect_to(broker->second);
      }
    }
    return std::unexpected(KafkaClientError::server(kafka_code::unknown_topic_or_partition, "", request,
                                                    "topic or partition not listed"));
  }

  KafkaClient& client_;
  std::string topic_;
  std::int32_t partition_;
  std::unique_ptr<KafkaConnection> leader_;
};

// Checks that an answer holds exactly our topic and partition, leaving the
// reader at the partition's fields after its id.
KafkaResult<void> expect_single(KafkaReader& in, const std::string& topic, std::int32_t partition) {
  // The 6 is the least a topic entry takes: a 2-byte name length and a 4-byte partition count. For
  // the partitions below it is a 4-byte id and a 2-byte error code.
  NILVO_KAFKA_TRY(topics, in.array_count(6));
  if (*topics != 1) return std::unexpected(bad_answer("Expected a single topic in response, got " + std::to_string(*topics)));
  NILVO_KAFKA_TRY(name, in.string());
  if (*name != topic)
    return std::unexpected(bad_answer("Expected data for topic '" + topic + "' but got data for topic '" + std::string(*name) + "'"));
  NILVO_KAFKA_TRY(partitions, in.array_count(6));
  if (*partitions != 1)
    return std::unexpected(bad_answer("Expected a single partition in response, got " + std::to_string(*partitions)));
  NILVO_KAFKA_TRY(id, in.i32());
  if (*id != partition)
    return std::unexpected(bad_answer("Expected data for partition " + std::to_string(partition) +
                                   " but got data for partition " + std::to_string(*id)));
  return {};
}

// Runs `attempt` under the client's retry settings. On the two codes tested here the cached leader
// is dropped, so the next attempt looks it up afresh. A connection that broke needs no handling,
// because PartitionClient::request replaces it.
template <typename T>
KafkaResult<T> retried(PartitionClient& partition, const KafkaClient& client, const std::function<KafkaResult<T>()>& attempt) {
  return kafka_with_retries<T>(client.settings().retry, client.settings().hooks.get(), [&]() -> KafkaResult<T> {
    auto result = attempt();
    if (!result && result.error().kind() == KafkaClientError::Kind::Server &&
        (result.error().code() == kafka_code::not_leader_or_follower ||
         result.error().code() == kafka_code::unknown_topic_or_partition))
      partition.drop_leader();
    return result;
  });
}

// `which` is -2 for the earliest offset and -1 for the latest. As the request asks for
// read_committed, the latest offset is bounded by transactions that are still open.
KafkaResult<std::int64_t> list_offset(PartitionClient& pc, KafkaClient& client, const std::string& topic,
                                      std::int32_t partition, std::int64_t which) {
  const KafkaClientHooks* hooks = client.settings().hooks.get();
  return retried<std::int64_t>(pc, client, [&]() -> KafkaResult<std::int64_t> {
    KafkaWriter out;
    out.i32(-1);  // as a consumer
    out.i8(read_committed);
    out.array_count(1);
    out.string(topic);
    out.array_count(1);
    out.i32(partition);
    out.i64(which);
    NILVO_KAFKA_TRY(body, pc.request(kafka_api::list_offsets, list_offsets_version, out.data()));
    KafkaReader in(*body);
    NILVO_KAFKA_TRY(throttle, in.i32());
    kafka_throttle(hooks, *throttle);
    if (auto ok = expect_single(in, topic, partition); !ok) return std::unexpected(ok.error());
    NILVO_KAFKA_TRY(code, in.i16());
    NILVO_KAFKA_TRY(timestamp, in.i64());
    NILVO_KAFKA_TRY(offset, in.i64());
    if (*code != 0)
      return std::unexpected(KafkaClientError::server(*code, "", pc.describe(which == -2 ? "ListOffsets earliest" : "ListOffsets latest"),
                                                      "partition error"));
    // A negative offset cannot be a position to read from, even when the error code reports
    // success.
    if (*offset < 0) return std::unexpected(bad_answer("Cannot read data: offset " + std::to_string(*offset)));
    return *offset;
  });
}

// `next` is the offset to fetch from afterwards, and `records` is the count reported by the batch
// scan, which may exceed what was kept.
struct FetchAnswer {
  std::int64_t next = 0;
  std::size_t records = 0;
};

}  // namespace

KafkaResult<std::vector<KafkaRecord>> fetch_partition_records(KafkaClient& client, const std::string& topic,
                                                              std::int32_t partition, std::uint64_t* byte_budget,
                                                              std::uint64_t record_slot) {
  PartitionClient pc(client, topic, partition);
  const KafkaClientHooks* hooks = client.settings().hooks.get();
  NILVO_KAFKA_TRY(start, list_offset(pc, client, topic, partition, -2));
  // Taken once, so records that arrive during the read do not prolong it. If both offsets are
  // equal the partition is empty and the loop never runs.
  NILVO_KAFKA_TRY(end, list_offset(pc, client, topic, partition, -1));
  std::vector<KafkaRecord> records;
  std::int64_t next = *start;
  std::string scratch;
  // Remembered for the error message, because the budget itself shrinks as records are kept.
  const std::uint64_t limit = byte_budget != nullptr ? *byte_budget : 0;
  // Lives outside the attempt so that a scan stopped by the budget can be told apart from a scan
  // that failed.
  bool over_budget = false;
  while (next < *end) {
    auto fetched = retried<FetchAnswer>(pc, client, [&]() -> KafkaResult<FetchAnswer> {
      const std::size_t kept = records.size();
      const auto fail = [&](KafkaClientError error) {
        records.resize(kept);  // a retried fetch starts from the same records
        return std::unexpected(std::move(error));
      };
      KafkaWriter out;
      out.i32(-1);
      out.i32(fetch_max_wait_ms);
      // One byte is enough for the broker to answer, so the maximum wait matters only when there
      // is no data.
      out.i32(1);
      out.i32(fetch_max_bytes);
      out.i8(read_committed);
      out.array_count(1);
      out.string(topic);
      out.array_count(1);
      out.i32(partition);
      out.i64(next);
      out.i32(fetch_max_bytes);
      NILVO_KAFKA_TRY(body, pc.request(kafka_api::fetch, fetch_version, out.data()));
      KafkaReader in(*body);
      NILVO_KAFKA_TRY(throttle, in.i32());
      kafka_throttle(hooks, *throttle);
      if (auto ok = expect_single(in, topic, partition); !ok) return std::unexpected(ok.error());
      NILVO_KAFKA_TRY(code, in.i16());
      // The two offsets are not used, but they must be read to bring the reader to the list of
      // aborted transactions.
      NILVO_KAFKA_TRY(high_watermark, in.i64());
      NILVO_KAFKA_TRY(last_stable, in.i64());
      if (*code != 0)
        return std::unexpected(KafkaClientError::server(*code, "", pc.describe("Fetch") + " from " + std::to_string(next),
                                                        "partition error"));
      // An entry is two 64-bit fields, a producer id and a first offset, 16 bytes in all.
      NILVO_KAFKA_TRY(aborted_count, in.array_count(16));
      std::vector<KafkaAbortedTransaction> aborted;
      aborted.reserve(static_cast<std::size_t>(*aborted_count));
      for (std::int32_t i = 0; i < *aborted_count; ++i) {
        NILVO_KAFKA_TRY(producer, in.i64());
        NILVO_KAFKA_TRY(first, in.i64());
        aborted.push_back({*producer, *first});
      }
      NILVO_KAFKA_TRY(data, in.nullable_bytes());
      FetchAnswer answer{next, 0};
      // Null data leaves `next` unchanged with no records, which ends the outer loop.
      if (!*data) return answer;
      auto scan = read_kafka_batches(**data, next, std::move(aborted), [&](KafkaRecord&& r) {
        // A batch can run past the end offset. Such records are skipped without being charged to
        // the budget, and the scan goes on.
        if (r.offset >= *end) return true;
        if (byte_budget != nullptr) {
          // With a slot of 100, a 3-byte key, a 20-byte value and no headers, a record costs 123.
          // An absent key or value counts as zero.
          std::uint64_t size = record_slot + (r.key ? r.key->size() : 0) + (r.value ? r.value->size() : 0);
          for (const auto& [name, value] : r.headers) size += kafka_header_slot + name.size() + value.size();
          if (size > *byte_budget) {
            over_budget = true;
            return false;
          }
          *byte_budget -= size;
        }
        records.push_back(std::move(r));
        return true;
      }, scratch);
      if (!scan) {
        // Marked as not retriable, since fetching the same records again would not make them
        // smaller.
        if (over_budget) return fail(KafkaClientError::request("records exceed " + std::to_string(limit) + " bytes", false));
        return fail(scan.error());
      }
      answer.records = scan->records;
      // The maximum keeps the position from moving backwards when the scan reports an earlier
      // offset.
      if (scan->next) answer.next = std::max(next, *scan->next);
      return answer;
    });
    if (!fetched) return std::unexpected(fetched.error());
    // No record at all (markers or nothing): the read ends with what it has.
    if (fetched->next <= next && fetched->records == 0) break;
    // Offsets can advance without yielding a record, for example over transaction markers, so the
    // read goes on from the new position.
    if (fetched->records == 0 && fetched->next > next) {
      next = fetched->next;
      continue;
    }
    next = fetched->next;
  }
  return records;
}

}  // namespace nilvo
