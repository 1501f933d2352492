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

class Exported : public LibraryValue {
 public:
  std::string kind() const override { return "model"; }
  std::string text() const override { return "model"; }
  std::optional<Value> as_value() const override { return Value::integer(7); }
};

TEST(Json, Forms) {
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
  const std::vector<JsonMember> members = {{"a", "1"}, {"say \"hi\"\\", "[1, 2]"}, {"", "null"}, {"a", "{}"}};
  EXPECT_EQ(json_member_lines(members),
            (std::vector<std::string>{"\"a\": 1", "\"say \\\"hi\\\"\\\\\": [1, 2]", "\"\": null", "\"a\": {}"}));
  // The object writer uses the same member rule.
  const Value record = Value::record(Fields{{"say \"hi\"\\", list_value(List{Value::integer(1), Value::integer(2)})}});
  EXPECT_EQ(value_to_json(record), "{" + json_member_lines(std::vector<JsonMember>{{"say \"hi\"\\", "[1, 2]"}})[0] + "}");
}

}  // namespace
}  // namespace nilvo
