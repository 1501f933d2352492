#pragma once

// DynamoDB's typed attribute values ({"S": …}, {"N": …}, {"M": …}, …) as the
// source's own values: a scalar (Null, Boolean, Integer, Float or Text), a map
// of members sorted by name, or a list in received order. Only an object's
// first member counts; data of the wrong JSON type gives the type's empty
// value. Recursion follows the document, which the reader keeps within 127
// levels.

#include "nilvo-base/src/value/value.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct DynamodbMember;

struct DynamodbAttr {
  enum class Kind : std::uint8_t { Scalar, Map, List };
  Kind kind = Kind::Scalar;
  Value scalar;                          // Scalar
  std::vector<DynamodbMember> members;   // Map, sorted by name (stable)
  std::vector<DynamodbAttr> elements;    // List
};

struct DynamodbMember {
  std::string name;
  DynamodbAttr value;
};

DynamodbAttr convert_attribute(const Document& value);

// An item's (or a map's) members converted, then sorted stably by name bytes.
std::vector<DynamodbMember> convert_members(const Document& object);

// An optionally signed decimal integer that fits 64 bits is an Integer; else a
// float text (the words inf, infinity and nan too, any case) is a Float; else
// the text itself.
Value parse_number_text(std::string_view text);

// The display text of the item's scalar member of that name; empty when it is
// missing, a map or a list.
std::string item_key_text(const Document& item, std::string_view key_name);

// The key attribute value of a lookup as compact JSON: {"BOOL":…}, {"N":"…"}
// (a Float in its shortest round-trip text without exponent) or {"S":"…"}
// with the display text; none for a NaN or an infinity, which no key equals.
std::optional<std::string> key_attribute_json(const Value& key);

}  // namespace nilvo
