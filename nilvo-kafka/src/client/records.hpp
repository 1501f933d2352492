#pragma once

// Record batches (format v2): header, CRC-32C, compression (gzip, Snappy raw
// and framed, LZ4 frame, zstd), records with their varint fields and
// headers, control batches and aborted transactions.

#include "nilvo-kafka/src/client/errors.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct KafkaRecord {
  std::int64_t offset = 0;
  std::optional<std::string> key;
  std::optional<std::string> value;
  // By name, one value per name (the last one a record carries wins).
  std::map<std::string, std::string> headers;
  // Milliseconds since the epoch, UTC.
  std::int64_t timestamp_ms = 0;
};

// What a record held costs beside its bytes, and each of its headers: the
// budgets charge these too, so empty records are not free (a holder that makes
// more of each record charges more: `fetch_partition_records`).
inline constexpr std::uint64_t kafka_record_slot = sizeof(KafkaRecord);
inline constexpr std::uint64_t kafka_header_slot = sizeof(std::pair<const std::string, std::string>) + 32;

// Largest decompressed size of one batch.
inline constexpr std::size_t kafka_max_batch_bytes = 268435456;

struct KafkaAbortedTransaction {
  std::int64_t producer_id = 0;
  std::int64_t first_offset = 0;
};

struct KafkaBatchScan {
  // The highest offset seen plus one (control and aborted records too), or
  // none when no batch held a record.
  std::optional<std::int64_t> next;
  // Records handed to the sink.
  std::size_t records = 0;
};

// Reads the record batches of one fetched partition: records at or past
// `from_offset`, control batches and aborted transactions left out, each
// record handed to `sink` in offset order. A batch cut short at the end
// (the broker's byte limit) is left for the next fetch, unless it is the first.
// `sink` answers false to stop with the error it left in `stop`.
KafkaResult<KafkaBatchScan> read_kafka_batches(std::string_view data, std::int64_t from_offset,
                                               std::vector<KafkaAbortedTransaction> aborted,
                                               const std::function<bool(KafkaRecord&&)>& sink,
                                               std::string& scratch);

}  // namespace nilvo
