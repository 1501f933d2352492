// DynamoDB's typed attribute values as the source's values, the number
// texts, the key texts of items and the key values of lookups.

#include "nilvo-dynamodb/src/attribute/attribute.hpp"
#include "nilvo-dynamodb/src/request/request.hpp"
#include "nilvo-dynamodb/src/schema/schema.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace nilvo {
namespace {

// The attribute as text: a scalar as TAG:display, a map as {name=…,…}, a list as […].
std::string shown(const DynamodbAttr& attr) {
  // The rendering recurses through maps and lists, so one string comparison covers kind, value and
  // order at once.
  switch (attr.kind) {
    case DynamodbAttr::Kind::Scalar: {
      static const char* const tags[] = {"Null", "Boolean", "Integer", "Float", "Text"};
      // The tag indexes the name table, whose order must follow ValueTag; a tag past the fifth
      // prints as Other instead of reading beyond the array.
      const auto tag = static_cast<unsigned>(attr.scalar.tag());
      std::string out = tag < 5 ? tags[tag] : "Other";
      out += ":";
      if (!attr.scalar.is_null()) display_value(attr.scalar, out);
      return out;
    }
    case DynamodbAttr::Kind::Map: {
      std::string out = "{";
      // The comma after every member, the last included, keeps empty values visible: a list ending
      // in an empty text prints "Text:,]".
      for (const DynamodbMember& member : attr.members) out += member.name + "=" + shown(member.value) + ",";
      return out + "}";
    }
    case DynamodbAttr::Kind::List: {
      std::string out = "[";
      for (const DynamodbAttr& element : attr.elements) out += shown(element) + ",";
      return out + "]";
    }
  }
  return "?";
}

// The rows pair one attribute's JSON with its rendering. They cover wrong data kinds for a known
// tag, unknown tags, a second tag that is ignored, and a map whose members arrive as b, a and come
// out sorted.
TEST(DynamodbAttributes, ConvertedByTheirFirstTag) {
  const std::pair<const char*, const char*> rows[] = {
      {R"({"N":"42"})", "Integer:42"},
      {R"({"N":"-7"})", "Integer:-7"},
      {R"({"N":"+5"})", "Integer:5"},
      {R"({"N":"1.50"})", "Float:1.5"},
      {R"({"N":"12abc"})", "Text:12abc"},
      {R"({"N":""})", "Text:"},
      {R"({"N":42})", "Text:"},
      {R"({"S":"x"})", "Text:x"},
      {R"({"S":5})", "Text:"},
      {R"({"B":"AAEC"})", "Text:AAEC"},
      {R"({"NULL":true})", "Null:"},
      {R"({"Q":"x"})", "Null:"},
      {R"({})", "Null:"},
      {R"("S")", "Null:"},
      {R"({"S":"x","N":"1"})", "Text:x"},
      {R"({"BOOL":true})", "Boolean:true"},
      {R"({"BOOL":"true"})", "Boolean:false"},
      {R"({"SS":["b","a",1]})", "[Text:b,Text:a,Text:,]"},
      {R"({"BS":"x"})", "[]"},
      {R"({"NS":["1",2,"2.5"]})", "[Integer:1,Text:,Float:2.5,]"},
      {R"({"M":{"b":{"S":"1"},"a":{"L":[{"N":"3"},{"M":{}}]}}})", "{a=[Integer:3,{},],b=Text:1,}"},
      {R"({"M":[]})", "{}"},
      {R"({"L":{}})", "[]"},
  };
  for (const auto& [json, expected] : rows) {
    auto document = read_json_document(json);
    // A row that does not parse stops the test, because the next line dereferences the document.
    ASSERT_TRUE(document) << json;
    EXPECT_EQ(shown(convert_attribute(*document)), expected) << json;
  }
}

TEST(DynamodbAttributes, NumberTexts) {
  // This is the largest 64-bit signed integer; one more, below, overflows and becomes a Float.
  // That value is 2 to the power 63, which a double holds exactly, so plain equality is sound.
  EXPECT_TRUE(parse_number_text("9223372036854775807").is(ValueTag::Integer));
  const Value big = parse_number_text("9223372036854775808");
  ASSERT_TRUE(big.is(ValueTag::Float));
  EXPECT_EQ(big.as_float(), 9223372036854775808.0);
  EXPECT_TRUE(std::isinf(parse_number_text("INF").as_float()));
  EXPECT_TRUE(std::isinf(parse_number_text("-Infinity").as_float()));
  EXPECT_TRUE(std::isnan(parse_number_text("nan").as_float()));
  // The plus is dropped first, then ".5e1" parses as 0.5 times 10.
  EXPECT_EQ(parse_number_text("+.5e1").as_float(), 5.0);
  // Out of range for a double, so the strtod branch supplies infinity.
  EXPECT_TRUE(std::isinf(parse_number_text("1e999").as_float()));
  // Each of these must come back unchanged as text. Some have no digits, some have spaces or
  // doubled signs, and "0x10" and "1e" parse just up to the "x" or "e", leaving characters over.
  for (const char* text : {"", "+", "-", " 1", "1 ", "+-1", "0x10", "1e", "--1"}) {
    const Value value = parse_number_text(text);
    ASSERT_TRUE(value.is(ValueTag::Text)) << text;
    EXPECT_EQ(value.as_text(), text);
  }
}

// Each step opens an object and an array, giving 200000 levels. The reader must refuse them, since
// the conversion recurses once per nested value and relies on that bound to keep the stack small.
TEST(DynamodbAttributes, DeepNestingIsAParseFailure) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += R"({"L":[)";
  deep += R"({"NULL":true})";
  for (int i = 0; i < 100000; ++i) deep += "]}";
  EXPECT_FALSE(read_json_document(deep));
}

TEST(DynamodbAttributes, KeyTextsAndLookupKeys) {
  // The item holds one member per case: a number, a map, a boolean, a null, and a member whose
  // name is empty.
  auto item = read_json_document(R"({"id":{"N":"10"},"m":{"M":{}},"b":{"BOOL":false},"n":{"NULL":true},"":{"S":"e"}})");
  ASSERT_TRUE(item);
  EXPECT_EQ(item_key_text(*item, "id"), "10");
  EXPECT_EQ(item_key_text(*item, "m"), "");
  EXPECT_EQ(item_key_text(*item, "b"), "false");
  EXPECT_EQ(item_key_text(*item, "n"), "");
  // An empty key name is matched like any other name, not treated as absent.
  EXPECT_EQ(item_key_text(*item, ""), "e");
  EXPECT_EQ(item_key_text(*item, "missing"), "");

  EXPECT_EQ(key_attribute_json(Value::integer(-5)), R"({"N":"-5"})");
  EXPECT_EQ(key_attribute_json(Value::real(1.5)), R"({"N":"1.5"})");
  // Fixed notation turns 1e21 into a one and 21 zeros, with no exponent.
  EXPECT_EQ(key_attribute_json(Value::real(1e21)), R"({"N":"1000000000000000000000"})");
  EXPECT_EQ(key_attribute_json(Value::real(0.1)), R"({"N":"0.1"})");
  EXPECT_EQ(key_attribute_json(Value::boolean(true)), R"({"BOOL":true})");
  // The quote inside the text must come out escaped, or the body around it would be broken JSON.
  EXPECT_EQ(key_attribute_json(Value::text("u\"1")), R"({"S":"u\"1"})");
  // NaN and infinities give no key at all, so a caller can drop the lookup without sending a
  // request.
  EXPECT_EQ(key_attribute_json(Value::real(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
  EXPECT_EQ(key_attribute_json(Value::real(-std::numeric_limits<double>::infinity())), std::nullopt);
}

// The bodies are compared as exact strings, so a change of member order or an added space fails
// here even where the JSON would mean the same.
TEST(DynamodbRequests, BodiesInTheirMemberOrder) {
  const std::string b = "b";
  EXPECT_EQ(list_tables_body(nullptr), "{}");
  EXPECT_EQ(list_tables_body(&b), R"({"ExclusiveStartTableName":"b"})");
  EXPECT_EQ(describe_table_body("orders"), R"({"TableName":"orders"})");
  // The start key is complete JSON and must appear in the scan body without further quoting.
  const std::string start = R"({"id":{"S":"k9"}})";
  EXPECT_EQ(scan_body("t", nullptr), R"({"TableName":"t"})");
  EXPECT_EQ(scan_body("t", &start), R"({"TableName":"t","ExclusiveStartKey":{"id":{"S":"k9"}}})");
  EXPECT_EQ(get_item_body("orders", "id", R"({"N":"5"})"), R"({"TableName":"orders","Key":{"id":{"N":"5"}}})");
  EXPECT_EQ(query_body("events", "user", R"({"S":"u1"})"),
            R"({"TableName":"events","KeyConditionExpression":"#k = :v","ExpressionAttributeNames":{"#k":"user"},)"
            R"("ExpressionAttributeValues":{":v":{"S":"u1"}},"Limit":1})");
}

TEST(DynamodbSchema, KeyNamesFromTheDescription) {
  // The rows give a description, the partition name and the sort name. With two HASH elements, a
  // then b, the later b is expected; a numeric name leaves the partition empty.
  const std::tuple<const char*, const char*, const char*> rows[] = {
      {R"({"Table":{"KeySchema":[{"AttributeName":"id","KeyType":"HASH"}]}})", "id", "(none)"},
      {R"({"Table":{"KeySchema":[{"AttributeName":"u","KeyType":"HASH"},{"AttributeName":"s","KeyType":"RANGE"}]}})",
       "u", "s"},
      {R"({"Table":{"KeySchema":[{"AttributeName":"s","KeyType":"RANGE"}]}})", "", "s"},
      {R"({"Table":{"KeySchema":[{"AttributeName":"a","KeyType":"HASH"},{"AttributeName":"b","KeyType":"HASH"}]}})",
       "b", "(none)"},
      {R"({"Table":{"KeySchema":[{"AttributeName":7,"KeyType":"HASH"},{"KeyType":"OTHER"}]}})", "", "(none)"},
      {R"({"Table":{"KeySchema":{}}})", "", "(none)"},
      {R"({})", "", "(none)"},
  };
  for (const auto& [json, partition, sort] : rows) {
    auto document = read_json_document(json);
    ASSERT_TRUE(document) << json;
    const KeyNames names = key_names_of(*document);
    EXPECT_EQ(names.partition, partition) << json;
    // "(none)" stands for an absent sort key, which keeps it distinct from one that is present but
    // empty.
    EXPECT_EQ(names.sort.value_or("(none)"), sort) << json;
  }
}

}  // namespace
}  // namespace nilvo
