#pragma once

// FalkorDB's compact result set read from the Redis client's replies. Every
// cell is [type, value] and the type decides the value: a string stays a
// string ("0150" is no number), integers, booleans, doubles (read with
// `std::from_chars`, never the locale), arrays as Lists, maps and points as
// records; nodes are [id, [label id…], [[key id, type, value]…]] and
// relationships [id, type id, source id, destination id, [[key id, type,
// value]…]], their labels, types and property keys named through the graph's
// `FalkorSchema`. An id the schema does not hold yet sets `unknown_id`, so the
// caller can read the schema again and decode once more. Malformed parts are
// skipped, never an error. The client bounds a reply's depth, so the walk
// here is bounded too.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-redis/src/client/reply.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

// The compact types FalkorDB writes before each value.
enum class FalkorType : std::int64_t {
  null = 1, string = 2, integer = 3, boolean = 4, real = 5, array = 6, edge = 7, node = 8, path = 9, map = 10,
  point = 11,
};

// Names by id, in the order db.labels(), db.relationshipTypes() and
// db.propertyKeys() list them.
struct FalkorSchema {
  std::vector<std::string> labels;
  std::vector<std::string> types;
  std::vector<std::string> keys;
};

struct FalkorEntity {
  std::int64_t id = 0;
  std::vector<std::string> labels;
  std::optional<std::string> type;
  std::vector<std::pair<std::string, Value>> properties;
};

// One decoding against a schema; `unknown_id` when a name was missing.
struct FalkorDecoding {
  const FalkorSchema& schema;
  bool unknown_id = false;
};

// A string cell's text (U+FFFD for a bad sequence), an integer cell's
// decimal; none for the rest.
std::optional<std::string> falkor_text(const RedisReply& cell);
// A cell's value by its type; Null for what cannot be read.
Value falkor_value(const RedisReply& cell, FalkorDecoding& decoding);
// A node cell, or a relationship cell; none for another or a malformed one.
std::optional<FalkorEntity> decode_node(const RedisReply& cell, FalkorDecoding& decoding);
std::optional<FalkorEntity> decode_relationship(const RedisReply& cell, FalkorDecoding& decoding);

// The rows of a statement's reply: the array items of its second element
// when it is an array of at least three elements whose second is an array.
std::vector<RedisReply> graph_rows(RedisReply reply);

}  // namespace nilvo
