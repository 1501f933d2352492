#pragma once

// Reading one partition whole: the leader found through the metadata and a
// connection of its own, the earliest and the read-committed latest offset,
// then fetches up to that end.

#include "nilvo-kafka/src/client/client.hpp"
#include "nilvo-kafka/src/client/records.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace nilvo {

// Every record from the earliest retained offset up to the read-committed
// end as it stood when the read began, in offset order; an unknown topic or
// partition fails at once. `byte_budget`, when given, is what the records
// may take together, each `record_slot` (what a record costs its holder beside its
// bytes) and its key's, value's and headers' bytes (a slot a header): it is reduced
// by what was read, and past it the read stops with "records exceed {limit} bytes"
// (a request error).
KafkaResult<std::vector<KafkaRecord>> fetch_partition_records(KafkaClient& client, const std::string& topic,
                                                              std::int32_t partition,
                                                              std::uint64_t* byte_budget = nullptr,
                                                              std::uint64_t record_slot = kafka_record_slot);

}  // namespace nilvo
