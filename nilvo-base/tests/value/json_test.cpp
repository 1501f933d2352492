/*
 * Checks the JSON text written from Values, then a count of JSON values taken straight from a
 * text. The writer is tested with fixed pairs and through the helper that writes single member
 * lines. The count is tested against a tree parsed from the same text and walked node by node.
 */
#include "nilvo-base/src/value/value.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

class Sqlite : public LibraryValue {
 public:
  std::string kind() const override { return "sqlite"; }
  std::string text() const override { return "sqlite:db"; }
};

// A library value that offers a plain value is written as that value, here the bare number 7.
// `Sqlite` does not override `as_value`, and its `text()` is written as a quoted string instead.
class Exported : public LibraryValue {
 public:
  std::string kind() const override { return "model"; }
  std::string text() const override { return "model"; }
  std::optional<Value> as_value() const override { return Value::integer(7); }
};

TEST(Json, Forms) {
  // JSON has no infinity or NaN, so both become null. A repeated field is written twice rather
  // than merged. A table with a header becomes objects, while headerless rows of one cell become
  // the bare cells.
  const std::pair<Value, const char*> cases[] = {
      {Value::record(Fields{{"a", list_value(List{Value::integer(1), Value::real(2.5)})}, {"b", Value::null()}}),
       "{\"a\": [1, 2.5], \"b\": null}"},
      {Value::real(1e16), "1e+16"},
      {Value::real(INFINITY), "null"},
      {Value::real(NAN), "null"},
      {Value::real(-0.0), "-0"},
      {Value::text("\t\x01\xe2\x82\xac\b\f\"\\\x7f"), "\"\\t\\u0001\xe2\x82\xac\\u0008\\u000c\\\"\\\\\x7f\""},
      {Value::record(Fields{{"k", Value::integer(1)}, {"k", Value::integer(2)}}), "{\"k\": 1, \"k\": 2}"},
      {Value::instant(Instant{0, 0, std::int16_t{0}}), "\"1970-01-01T00:00:00Z\""},
      {Value::quantity(Quantity{5000, "m", WrittenForm{5, "km"}}), "\"5 km\""},
      {table_value(TableData{{{Value::integer(1), Value::integer(2)}}, std::vector<std::string>{"a", "b"}}),
       "[{\"a\": 1, \"b\": 2}]"},
      {table_value(TableData{{{Value::integer(1)}, {Value::integer(2)}}, std::nullopt}), "[1, 2]"},
      {Value::library(std::make_shared<Exported>()), "7"},
      {Value::library(std::make_shared<Sqlite>()), "\"sqlite:db\""},
      {list_value({}), "[]"},
      {Value::record({}), "{}"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(value_to_json(v), expected);
}

TEST(Json, MemberLinesQuoteTheNameAndKeepTheValueText) {
  // The second half of each pair is ready JSON and is copied as it stands; only names are quoted
  // and escaped. Empty and repeated names pass through.
  const std::vector<JsonMember> members = {{"a", "1"}, {"say \"hi\"\\", "[1, 2]"}, {"", "null"}, {"a", "{}"}};
  EXPECT_EQ(json_member_lines(members),
            (std::vector<std::string>{"\"a\": 1", "\"say \\\"hi\\\"\\\\\": [1, 2]", "\"\": null", "\"a\": {}"}));
  // The object writer uses the same member rule.
  const Value record = Value::record(Fields{{"say \"hi\"\\", list_value(List{Value::integer(1), Value::integer(2)})}});
  EXPECT_EQ(value_to_json(record), "{" + json_member_lines(std::vector<JsonMember>{{"say \"hi\"\\", "[1, 2]"}})[0] + "}");
}

// The values a reader makes, counted through the document it made.
std::uint64_t values_made(const Document& document) {
  std::uint64_t count = 1;
  if (document.is(DocumentKind::Array))
    for (const Document& item : document.as_array()) count += values_made(item);
  if (document.is(DocumentKind::Object))
    for (const DocumentMember& member : document.as_object()) count += values_made(member.value);
  return count;
}

// The count taken before decoding is exact for JSON: brackets and commas inside
// strings (escaped quotes among them) are no structure, and empty containers
// and white space add nothing.
TEST(Json, ValueCountMatchesWhatTheReaderMakes) {
  for (const char* text : {"1", "  \"a,[{\"  ", "[]", "{}", "[ ]", "{ \t}", "[1,2,3]", "[[1],[2,[]],{}]",
                           R"({"a":1,"b":[true,null,{"c":"x,y]"}]})", R"(["\"]", "\\", "[,{"])",
                           R"({"collectionIds":["","",""]})", R"({"documents":[{},{},{ }]})", " [ 0 , 0 ]\n"}) {
    auto document = read_json_strict(text);
    ASSERT_TRUE(document) << text;
    EXPECT_EQ(json_value_count(text), values_made(*document)) << text;
  }
  // An empty text holds no value at all, so it counts 0, where a lone scalar counts 1.
  EXPECT_EQ(json_value_count(""), 0u);
}

}  // namespace
}  // namespace nilvo
