#include "nilvo-redis/src/content/content.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace nilvo {
namespace {

// A compact picture of the content: scalars by their JSON form and kind letter,
// objects as {name: ...}, arrays as [...].
std::string shown(const RedisContent& content) {
  switch (content.shape) {
    case RedisContent::Shape::scalar: {
      const char* kind = "?";
      switch (content.scalar.tag()) {
        case ValueTag::Null: kind = "N"; break;
        case ValueTag::Boolean: kind = "B"; break;
        case ValueTag::Integer: kind = "I"; break;
        case ValueTag::Float: kind = "F"; break;
        case ValueTag::Text: kind = "T"; break;
        default: break;
      }
      std::string out = kind;
      out += ":";
      display_value(content.scalar, out);
      return out;
    }
    case RedisContent::Shape::object: {
      std::string out = "{";
      for (const RedisMember& member : content.members) {
        if (out.size() > 1) out += ",";
        out += member.name + "=" + shown(member.value);
      }
      return out + "}";
    }
    case RedisContent::Shape::array: {
      std::string out = "[";
      for (const RedisContent& element : content.elements) {
        if (out.size() > 1) out += ",";
        out += shown(element);
      }
      return out + "]";
    }
  }
  return "";
}

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(RedisTextValue, JsonArraysAndObjectsBecomeStructureOtherTextsStay) {
  const std::pair<std::string, std::string> cases[] = {
      {"42", "T:42"},
      {"true", "T:true"},
      {"\"q\"", "T:\"q\""},
      {"", "T:"},
      {"[1,2.5,-3,\"a\",null,true]", "[I:1,F:2.5,I:-3,T:a,N:,B:true]"},
      {"{\"b\":1,\"a\":{\"c\":[]}}", "{b=I:1,a={c=[]}}"},
      {" \n\t{\"a\":1}\r\n ", "{a=I:1}"},
      {"\xC2\xA0{\"a\":1}", "T:\xC2\xA0{\"a\":1}"},
      {"[1,2] x", "T:[1,2] x"},
      {"{\"a\":1", "T:{\"a\":1"},
      {"  [1", "T:  [1"},
      {"{}", "{}"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(shown(redis_text_value(text)), want) << text;
}

TEST(RedisTextValue, IntegersPastTheSignedRangeBecomeFloats) {
  const RedisContent numbers = redis_text_value("[18446744073709551615,9223372036854775807,-9223372036854775808]");
  ASSERT_EQ(numbers.elements.size(), 3u);
  ASSERT_EQ(numbers.elements[0].scalar.tag(), ValueTag::Float);
  EXPECT_EQ(numbers.elements[0].scalar.as_float(), 18446744073709551616.0);
  ASSERT_EQ(numbers.elements[1].scalar.tag(), ValueTag::Integer);
  EXPECT_EQ(numbers.elements[1].scalar.as_int(), 9223372036854775807);
  EXPECT_EQ(numbers.elements[2].scalar.as_int(), std::numeric_limits<std::int64_t>::min());
}

TEST(RedisTextValue, NestingStopsAtTheReadersBound) {
  EXPECT_EQ(redis_text_value(nested(127)).shape, RedisContent::Shape::array);
  const RedisContent deep = redis_text_value(nested(128));
  ASSERT_EQ(deep.shape, RedisContent::Shape::scalar);
  EXPECT_EQ(deep.scalar.as_text(), nested(128));
}

}  // namespace
}  // namespace nilvo
