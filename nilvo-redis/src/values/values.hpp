#pragma once

// The Redis source's value reads, by key type. A key's type is asked once
// (TYPE, then cached; a failed TYPE is recorded and not cached, so it is
// asked again); the value is read whole each time it is asked for with the
// command that suits its type. Texts become `redis_text_value`s; hash
// fields, set members and stream fields are sorted by bytes, stably. A
// failed read is recorded as the run's source error ("redis: HGETALL {key}:
// {why}" and the like) and reads as an empty value; malformed stream entries
// are left out without a message.

#include "nilvo-redis/src/client/connection.hpp"
#include "nilvo-redis/src/client/reply.hpp"
#include "nilvo-redis/src/content/content.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

struct StreamEntry {
  std::string id;
  std::int64_t milliseconds = 0;
  std::vector<RedisMember> fields;
};

struct KeyValue {
  enum class Kind : std::uint8_t { String, Hash, List, Set, SortedSet, Stream, Missing };

  Kind kind = Kind::Missing;
  RedisContent string;                                 // String
  std::vector<RedisMember> fields;                     // Hash
  std::vector<RedisContent> items;                     // List, Set
  std::vector<std::pair<std::string, double>> scored;  // SortedSet
  std::vector<StreamEntry> entries;                    // Stream
  bool failed = false;                                 // the read was recorded as failed
};

// The connection and the types asked so far.
struct RedisKeyReads {
  RedisConnection connection;
  std::unordered_map<std::string, std::string> type_cache;
};

// The type name as the server gives it; none when TYPE fails (then recorded, and
// asked again next time, so every read of the key fails until one succeeds).
std::optional<std::string> key_type(RedisKeyReads& reads, const std::string& key);
KeyValue read_key_value(RedisKeyReads& reads, const std::string& key);
// TTL's answer (-1, -2 as given); none when it fails (recorded).
std::optional<std::int64_t> key_ttl(RedisKeyReads& reads, const std::string& key);
// One element of an XRANGE reply; none for a malformed one.
std::optional<StreamEntry> decode_stream_entry(const RedisReply& element);

}  // namespace nilvo
