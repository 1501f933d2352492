#pragma once

// What the Redis source shows for a text it reads from a key: the text itself,
// or, when it holds a JSON array or object (its first character after Unicode
// white space is "[" or "{" and the whole text reads as one JSON document), the
// structure it holds, members in document order. Only such texts reach the JSON
// reader; every other text is copied once. Nothing fails: a text that looks
// like JSON but does not read (a syntax error, trailing characters, nesting
// past the reader's 127 levels) stays a text, unchanged.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct RedisMember;

// A key's content: a scalar (Null, Boolean, Integer, Float or Text), an object
// of named members in order, or an array of elements in order.
struct RedisContent {
  enum class Shape : std::uint8_t { scalar, object, array };

  Shape shape = Shape::scalar;
  Value scalar;
  std::vector<RedisMember> members;    // an object's
  std::vector<RedisContent> elements;  // an array's

  static RedisContent of_scalar(Value value);
  static RedisContent of_object(std::vector<RedisMember> members);
  static RedisContent of_array(std::vector<RedisContent> elements);
};

struct RedisMember {
  std::string name;
  RedisContent value;
};

// A JSON value's content: an unsigned integer past the signed range is the
// nearest Float, as everywhere in the document model.
RedisContent json_to_redis_content(const Document& value);
std::vector<RedisMember> redis_json_members(DocumentMembers members);
std::vector<RedisContent> redis_json_elements(DocumentItems elements);

RedisContent redis_text_value(std::string_view text);

}  // namespace nilvo
