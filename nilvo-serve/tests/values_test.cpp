/*
 * Pins down how JSON replies become values, node ids, texts, properties and links. The conversions
 * are lenient: a typed value with a wrong payload falls back to the zero or empty value of its
 * type, an unknown shape becomes null, and list elements that do not read are dropped. Most checks
 * parse the text into a `Document` first, while the plain node list is read straight from its
 * line.
 */
#include "nilvo-serve/src/values/values.hpp"

#include "nilvo-json/src/decode/structured.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

Document reply_json(std::string_view text) {
  auto read = read_json_document(text);
  EXPECT_TRUE(read.has_value()) << text;
  return read ? std::move(*read) : Document();
}

// The value's kind and display; lists element by element.
std::string described(const Value& value) {
  // Five is the length of "list(", so a longer text means an element has been written and a comma
  // is due. Nested lists recurse.
  if (value.tag() == ValueTag::List) {
    std::string out = "list(";
    for (const Value& item : value.as_list()) out += (out.size() > 5 ? "," : "") + described(item);
    return out + ")";
  }
  // The names are indexed by the tag's number, so they rely on the order of the first `ValueTag`
  // enumerators.
  static constexpr const char* kinds[] = {"null", "bool", "int", "float", "text"};
  const auto tag = static_cast<std::size_t>(value.tag());
  std::string out = tag < 5 ? kinds[tag] : "other";
  out += ":";
  // Floats always show one decimal, which tells `float:2.0` from an int. The longest case here,
  // 18446744073709551616.0, takes 22 characters of the buffer.
  if (value.tag() == ValueTag::Float) {
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.1f", value.as_float());
    return out + digits;
  }
  display_value(value, out);
  return out;
}

Value converted(std::string_view text) { return reply_to_value(reply_json(text)); }

TEST(ReplyToValue, PlainAndTypedValues) {
  // A plain 18446744073709551615 does not fit a signed 64-bit int and becomes a float, rounded to
  // 2^64, whereas under the type "int" it gives 0. A missing `v` makes the value null, but a `v`
  // of the wrong kind gives the type's zero. Type names are matched by case.
  const std::pair<std::string_view, std::string> cases[] = {
      {"null", "null:"},
      {"true", "bool:true"},
      {"-3", "int:-3"},
      {"18446744073709551615", "float:18446744073709551616.0"},
      {"\"x\"", "text:x"},
      {"{\"t\":\"int\",\"v\":7}", "int:7"},
      {"{\"t\":\"int\",\"v\":1.5}", "int:0"},
      {"{\"t\":\"int\",\"v\":\"7\"}", "int:0"},
      {"{\"t\":\"int\",\"v\":18446744073709551615}", "int:0"},
      {"{\"t\":\"int\"}", "null:"},
      {"{\"t\":\"float\",\"v\":2}", "float:2.0"},
      {"{\"t\":\"float\",\"v\":null}", "float:0.0"},
      {"{\"t\":\"str\",\"v\":5}", "text:"},
      {"{\"t\":\"str\",\"v\":\"s\",\"extra\":1}", "text:s"},
      {"{\"t\":\"bool\",\"v\":\"true\"}", "bool:false"},
      {"{\"t\":\"list\",\"v\":[1,{\"t\":\"str\",\"v\":\"a\"}]}", "list(int:1,text:a)"},
      {"{\"t\":\"list\",\"v\":3}", "list()"},
      {"{\"a\":1}", "null:"},
      {"{\"t\":\"record\",\"v\":{}}", "null:"},
      {"{\"t\":7,\"v\":1}", "null:"},
      {"{\"t\":\"Int\",\"v\":1}", "null:"},
      {"[1,\"x\",{\"t\":\"bool\",\"v\":true},null]", "list(int:1,text:x,bool:true,null:)"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(described(converted(text)), want) << text;
}

// The narrowing in numbers: nanos 4294967297 is 2^32 + 1 and keeps 1, and offset 65535 has all 16
// bits set and reads as -1.
TEST(ReplyToValue, TimeValuesAndQuantities) {
  const Value instant = converted(R"({"t":"instant","v":{"secs":-5,"nanos":7}})");
  ASSERT_EQ(instant.tag(), ValueTag::Instant);
  EXPECT_EQ(instant.as_instant(), (Instant{-5, 7, std::nullopt}));
  EXPECT_EQ(converted(R"({"t":"instant","v":{"secs":1,"nanos":0,"offset_min":-300}})").as_instant().offset, -300);
  // An offset written as a float is treated as absent, not as 1 or 0.
  EXPECT_EQ(converted(R"({"t":"instant","v":{"secs":1,"offset_min":1.0}})").as_instant().offset, std::nullopt);
  // Out-of-range fields keep their low bits; a wrong kind counts as 0.
  EXPECT_EQ(converted(R"({"t":"instant","v":{"secs":1.5,"nanos":4294967297,"offset_min":65535}})").as_instant(),
            (Instant{0, 1, std::int16_t{-1}}));
  const Value duration = converted(R"({"t":"duration","v":{"secs":90}})");
  ASSERT_EQ(duration.tag(), ValueTag::Duration);
  EXPECT_EQ(duration.as_duration(), (Duration{90, 0}));
  // Negative nanos count as a wrong kind and give 0; their low bits are not kept.
  EXPECT_EQ(converted(R"({"t":"duration","v":{"secs":1,"nanos":-1}})").as_duration(), (Duration{1, 0}));

  // The base value and the form it was written in are held side by side.
  const Value quantity =
      converted(R"({"t":"quantity","v":{"value":1500,"base":"m","written":{"value":1.5,"unit":"km"}}})");
  ASSERT_EQ(quantity.tag(), ValueTag::Quantity);
  EXPECT_EQ(quantity.as_quantity().magnitude, 1500.0);
  EXPECT_EQ(quantity.as_quantity().unit, "m");
  ASSERT_TRUE(quantity.as_quantity().written.has_value());
  EXPECT_EQ(quantity.as_quantity().written->number, 1.5);
  EXPECT_EQ(quantity.as_quantity().written->unit, "km");
  // The written form needs both its number and its unit; without the unit it is dropped and the
  // quantity itself stays.
  EXPECT_FALSE(converted(R"({"t":"quantity","v":{"value":1500,"base":"m","written":{"value":1.5}}})")
                   .as_quantity()
                   .written.has_value());
  const Value bare = converted(R"({"t":"quantity","v":{"value":"x"}})");
  EXPECT_EQ(bare.as_quantity().magnitude, 0.0);
  EXPECT_EQ(bare.as_quantity().unit, "");
}

TEST(ReplyLists, KeepTheElementsThatRead) {
  // Ids must be unsigned integers: -1, 2.0 and "4" are left out, the largest 64-bit number is
  // kept.
  EXPECT_EQ(reply_node_ids(reply_json(R"([3,-1,2.0,"4",5,18446744073709551615])")),
            (std::vector<NodeId>{3, 5, 18446744073709551615u}));
  EXPECT_TRUE(reply_node_ids(reply_json(R"({"a":1})")).empty());

  // The plain node list, read without a document; every other form is left
  // to the JSON reader (none, not too many).
  const std::pair<std::string_view, std::optional<std::vector<NodeId>>> lines[] = {
      {R"({"nodes":[1,2,3]})", std::vector<NodeId>{1, 2, 3}},
      {" { \"nodes\" :\t[ 0 , 18446744073709551615 ] } ", std::vector<NodeId>{0, 18446744073709551615u}},
      {R"({"nodes":[]})", std::vector<NodeId>{}},
      {R"({"nodes":[1,-2]})", std::nullopt},
      {R"({"nodes":[1.5]})", std::nullopt},
      {R"({"nodes":[01]})", std::nullopt},
      {R"({"nodes":[18446744073709551616]})", std::nullopt},
      {R"({"nodes":[1,]})", std::nullopt},
      {R"({"nodes":[1]} x)", std::nullopt},
      {R"({"nodes":[1],"more":2})", std::nullopt},
      {R"({"error":"no"})", std::nullopt},
  };
  for (const auto& [line, want] : lines) {
    // Starts as true, so the check below also shows that the reader clears it.
    bool too_many = true;
    EXPECT_EQ(read_plain_node_list(line, 10, too_many), want) << line;
    EXPECT_FALSE(too_many) << line;
  }
  // Starts as false here, as three ids against a bound of 2 must set it. The result is empty in
  // both situations; only the flag tells a list too long from a line in another form.
  bool too_many = false;
  EXPECT_FALSE(read_plain_node_list(R"({"nodes":[1,2,3]})", 2, too_many).has_value());
  EXPECT_TRUE(too_many);
  EXPECT_EQ(reply_texts(reply_json(R"(["a",1,"b",null])")), (std::vector<std::string>{"a", "b"}));

  // An item needs a text name and a `value` member. An explicit null counts as a value, a missing
  // member does not, so two of the five items remain.
  const auto fields = read_property_items(
      reply_json(R"([{"name":"size","value":null},{"name":"size"},{"name":7,"value":1},{"value":1},{"name":"n","value":2}])"));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "size");
  EXPECT_TRUE(fields[0].value.is_null());
  EXPECT_EQ(fields[1].value.as_int(), 2);

  // A link needs both a label and an unsigned integer node, which leaves only the first; -9 and
  // 1.0 are no ids.
  EXPECT_EQ(read_link_items(reply_json(R"([{"label":"next","node":9},{"label":"next","node":-9},{"node":9},
                                     {"label":"x","node":1.0}])")),
            (std::vector<Link>{{"next", 9}}));
}

}  // namespace
}  // namespace nilvo
