#pragma once

// FalkorDB's verbose result set read from the Redis client's replies: texts,
// engine values (a bulk string that reads whole as an integer, a float or
// true/false takes that type, with `std::from_chars`, never the locale), and
// entities (a node or a relationship: a list of [key, value] pairs with
// "id", "labels" or "type", "properties"). Malformed parts are skipped, never
// an error. The client bounds a reply's depth, so the walk here is bounded too.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-redis/src/client/reply.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

struct FalkorEntity {
  std::int64_t id = 0;
  std::vector<std::string> labels;
  std::optional<std::string> type;
  std::vector<std::pair<std::string, Value>> properties;
};

// A reply's text: integers in decimal, bulk strings as UTF-8 (U+FFFD for a
// bad sequence), simple strings; none for the rest.
std::optional<std::string> falkor_text(const RedisReply& reply);
// A reply as a value: nil Null, integers, bulk strings typed by their text,
// arrays as Lists, simple strings and errors as Text.
Value falkor_value(const RedisReply& reply);
std::optional<FalkorEntity> decode_entity(const RedisReply& reply);

// The rows of a statement's reply: the array items of its second element
// when it is an array of at least three elements whose second is an array.
std::vector<RedisReply> graph_rows(RedisReply reply);

}  // namespace nilvo
