// agtype cells in their text form: the one suffix cut, the JSON read, values
// and the vertex and edge fields.

#include "nilvo-age/src/agtype/agtype.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

std::string shown(const Value& value) {
  std::string out;
  display_value(value, out);
  return out;
}

// A cell as "none" when it does not read, else its value's tag and display.
std::string read(std::string_view cell) {
  const std::optional<Document> parsed = parse_agtype(cell);
  if (!parsed) return "none";
  const Value value = agtype_to_value(*parsed);
  const char* tag = value.tag() == ValueTag::Integer ? "Integer"
                    : value.tag() == ValueTag::Float ? "Float"
                    : value.tag() == ValueTag::Text  ? "Text"
                    : value.tag() == ValueTag::Null  ? "Null"
                    : value.tag() == ValueTag::List  ? "List"
                                                     : "other";
  return std::string(tag) + " " + shown(value);
}

TEST(Agtype, CellsReadAsValues) {
  const struct {
    std::string_view cell;
    std::string_view expected;
  } cases[] = {
      {"42", "Integer 42"},
      {"3.5::numeric", "Float 3.5"},
      {"\"a::b\"", "Text a::b"},           // the closing quote follows the last "::"
      {"\"a::b\"::text", "Text a::b"},     // only the trailing suffix goes
      {"null", "Null "},
      {"", "none"},
      {" \t ", "none"},
      {"[1, 2]", "List 1, 2"},
      {"18446744073709551615", "Float 1.8446744073709552e+19"},
      {"-9223372036854775808", "Integer -9223372036854775808"},
      {"7::", "Integer 7"},                // a bare "::" is a suffix too
      {"7::vertex extra", "none"},         // text after the suffix
      {"7::vért", "none"},                 // a non-ASCII letter is no suffix
      {"[1::numeric, 2]", "none"},         // suffixes inside the value do not read
      {"NaN", "none"},
      {"{\"a\": 1} {\"b\": 2}", "none"},
      {"\xc2\xa0 5 \xe3\x80\x80", "Integer 5"},  // Unicode White_Space around the cell
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.cell), c.expected) << c.cell;
}

TEST(Agtype, NestingPastTheReadersBoundReadsAsNothing) {
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_FALSE(parse_agtype(deep));
  const std::string allowed = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_agtype(allowed));
}

TEST(Agtype, VertexAndEdgeFields) {
  const auto vertex = parse_agtype(
      "  {\"id\": 844424930131969, \"label\": \"Person\", \"properties\": "
      "{\"name\": \"Ann\", \"b\": {\"c\": 1, \"d\": [1, 2]}, \"z\": [1, 2], \"n\": null}}::vertex \n");
  ASSERT_TRUE(vertex);
  EXPECT_EQ(agtype_id(*vertex), 844424930131969);
  EXPECT_EQ(agtype_label(*vertex), "Person");
  const AgeProperties properties = agtype_properties(*vertex);
  ASSERT_EQ(properties.size(), 4u);
  EXPECT_EQ(properties[0].first, "name");
  EXPECT_EQ(properties[1].first, "b");
  EXPECT_EQ(properties[1].second.tag(), ValueTag::Text);
  EXPECT_EQ(shown(properties[1].second), "{\"c\":1,\"d\":[1,2]}");  // a map is its compact JSON, in order
  EXPECT_EQ(properties[2].second.tag(), ValueTag::List);
  EXPECT_EQ(properties[3].second.tag(), ValueTag::Null);

  const struct {
    std::string_view cell;
    std::optional<std::int64_t> id;
  } ids[] = {
      {"{\"id\": 1.0}", std::nullopt},
      {"{\"id\": \"7\"}", std::nullopt},
      {"{\"id\": 9223372036854775807}", 9223372036854775807},
      {"{\"id\": 9223372036854775808}", std::nullopt},
      {"{\"id\": -3}", -3},
      {"[1]", std::nullopt},
  };
  for (const auto& c : ids) EXPECT_EQ(agtype_id(*parse_agtype(c.cell)), c.id) << c.cell;
  const auto odd = parse_agtype("{\"label\": 5, \"properties\": [1]}::edge");
  ASSERT_TRUE(odd);
  EXPECT_EQ(agtype_label(*odd), std::nullopt);
  EXPECT_TRUE(agtype_properties(*odd).empty());
}

}  // namespace
}  // namespace nilvo
