/*
 * Pins down how JSON text is read: exact error messages and positions, the nesting limit, number
 * types, string escapes, repeated names and node order. Text goes through parse_json_node_text
 * when the reading matters and through parse_json_document otherwise, and the resulting nodes are
 * inspected through view_of and views_of. Errors have to be the same in both readings, while the
 * tree shapes differ.
 */
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-json/tests/tree_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace nilvo {
namespace {

// Gives "(read)" when the text is accepted, which matches no expected message, so a wrongly
// accepted text shows up as a failed comparison.
std::string error_of(std::string_view text, bool json2 = false) {
  auto got = parse_json_node_text(text, json2);
  if (got) return "(read)";
  return got.error().text();
}

struct ErrorCase {
  std::string text;
  std::string error;
};

TEST(JsonReaderTest, ErrorsCarryMessageLineAndColumn) {
  // Lines and columns count from 1, but empty text reports column 0 because no character was read.
  // Input that ends too early is reported at its last character, so "tru" gives column 3. A byte
  // order mark is not skipped; its literal is split from the "1" because a hex escape would
  // otherwise take in that digit.
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF" "1", "expected value at line 1 column 1"},
      {"1 x", "trailing characters at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1\n,2", "EOF while parsing a list at line 2 column 2"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 2}", "expected `,` or `}` at line 1 column 8"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12x4\"", "unexpected end of hex escape at line 1 column 6"},
      {"\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 1"},
      {"-1e400", "number out of range at line 1 column 1"},
      {"/", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
    EXPECT_EQ(error_of(c.text, true), c.error) << "json2: " << c.text;
  }
}

std::string nested(int depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

TEST(JsonReaderTest, NestingBudgetAllows127Levels) {
  for (bool json2 : {false, true}) {
    // The limit lies between 127 and 128 open containers, and objects count the same as arrays.
    // Just the message is compared, so the position may differ between the two forms.
    EXPECT_TRUE(parse_json_node_text(nested(127, '[', ']'), json2).has_value());
    auto deep = parse_json_node_text(nested(128, '[', ']'), json2);
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().message, "recursion limit exceeded");
    std::string objects;
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    objects += "1" + std::string(128, '}');
    auto deep_objects = parse_json_node_text(objects, json2);
    ASSERT_FALSE(deep_objects.has_value());
    EXPECT_EQ(deep_objects.error().message, "recursion limit exceeded");
  }
}

Value root_value(std::string_view text) {
  auto got = parse_json_document(text);
  EXPECT_TRUE(got.has_value()) << text;
  // The null returned after a failed read has no number tag, so the caller's type check stops the
  // test.
  if (!got) return Value::null();
  EXPECT_EQ(got->tree().size(), 1u);
  EXPECT_EQ(view_of(got->tree(), 0).kind, JsonNodeKind::number);
  return view_of(got->tree(), 0).value;
}

TEST(JsonReaderTest, NumbersKeepIntegersWhereTheyFit) {
  Value v = root_value(" 5 ");
  ASSERT_TRUE(v.is(ValueTag::Integer));
  EXPECT_EQ(v.as_int(), 5);

  // The largest and smallest 64-bit signed values stay integers; one step beyond either end turns
  // the value into a float instead of an error.
  v = root_value("9223372036854775807");
  ASSERT_TRUE(v.is(ValueTag::Integer));
  EXPECT_EQ(v.as_int(), INT64_MAX);

  v = root_value("-9223372036854775808");
  ASSERT_TRUE(v.is(ValueTag::Integer));
  EXPECT_EQ(v.as_int(), INT64_MIN);

  v = root_value("9223372036854775808");
  ASSERT_TRUE(v.is(ValueTag::Float));
  EXPECT_EQ(v.as_float(), 9223372036854775808.0);

  // This fits an unsigned 64-bit integer, but the integer value is signed, so it becomes a float
  // too.
  v = root_value("18446744073709551615");
  ASSERT_TRUE(v.is(ValueTag::Float));
  EXPECT_EQ(v.as_float(), 18446744073709551615.0);

  v = root_value("-9223372036854775809");
  ASSERT_TRUE(v.is(ValueTag::Float));

  v = root_value("123456789012345678901234567890");
  ASSERT_TRUE(v.is(ValueTag::Float));
  EXPECT_DOUBLE_EQ(v.as_float(), 1.2345678901234568e29);

  // An integer cannot hold a negative zero, so this is a float. Because -0.0 compares equal to
  // 0.0, the sign has to be checked separately.
  v = root_value("-0");
  ASSERT_TRUE(v.is(ValueTag::Float));
  EXPECT_EQ(v.as_float(), 0.0);
  EXPECT_TRUE(std::signbit(v.as_float()));

  // A number too small for a double quietly becomes zero, while one too large, such as 1e400, is
  // an error.
  v = root_value("1e-400");
  ASSERT_TRUE(v.is(ValueTag::Float));
  EXPECT_EQ(v.as_float(), 0.0);

  // The same underflow written out as digits, without an exponent.
  v = root_value("0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 "00000000000000000000000000000000000000000000000000000000000000000001");
  ASSERT_TRUE(v.is(ValueTag::Float));
  EXPECT_EQ(v.as_float(), 0.0);

  // A fraction or an exponent makes a float even when the value is whole, as with -2500 here and
  // 1.0 below.
  v = root_value("-2.5E+3");
  ASSERT_TRUE(v.is(ValueTag::Float));
  EXPECT_EQ(v.as_float(), -2500.0);

  v = root_value("1.0");
  ASSERT_TRUE(v.is(ValueTag::Float));
}

TEST(JsonReaderTest, StringEscapesDecode) {
  auto got = parse_json_document(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(view_of(got->tree(), 0).value.as_text(), "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(view_of(got->tree(), 0).kind, JsonNodeKind::string);
}

// A repeated name neither replaces the earlier value nor causes an error; both stay in source
// order.
TEST(JsonReaderTest, RepeatedMemberNamesAreAllKept) {
  auto json = parse_json_document(R"({"a":1,"a":2})");
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->children(0), (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(json->name(1), "a");
  EXPECT_EQ(json->name(2), "a");
  EXPECT_EQ(view_of(json->tree(), 2).value.as_int(), 2);

  auto json2 = parse_json_node_text(R"({"a":1,"a":2})", true);
  ASSERT_TRUE(json2.has_value());
  const JsonNodeView root = view_of(json2->tree(), 0);
  EXPECT_TRUE(root.children.empty());
  ASSERT_EQ(root.members.size(), 2u);
  // Both pairs carry the same name index, so equal names can be recognised without comparing text.
  EXPECT_EQ(root.members[0].first, root.members[1].first);
  EXPECT_EQ(root.members[0].second.as_int(), 1);
  EXPECT_EQ(root.members[1].second.as_int(), 2);
}

// Each value gets its id before its contents: the root is 0, a is 1 with true 2 and null 3, then b
// is 4 and c is 5. That is why the root's children are 1 and 4.
TEST(JsonReaderTest, JsonReadingMakesEveryValueANodeInPreOrder) {
  auto got = parse_json_document(R"({"a":[true,null],"b":{"c":"x"}})");
  ASSERT_TRUE(got.has_value());
  const auto nodes = views_of(got->tree());
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[0].children, (std::vector<NodeId>{1, 4}));
  EXPECT_EQ(nodes[1].kind, JsonNodeKind::array);
  EXPECT_EQ(nodes[1].children, (std::vector<NodeId>{2, 3}));
  EXPECT_EQ(nodes[2].kind, JsonNodeKind::boolean);
  EXPECT_EQ(nodes[3].kind, JsonNodeKind::null);
  EXPECT_EQ(nodes[3].label.kind, JsonLabelKind::index);
  EXPECT_EQ(nodes[3].label.payload, 1u);
  EXPECT_EQ(nodes[5].parent, NodeId{4});
  EXPECT_EQ(nodes[5].value.as_text(), "x");
  // In this reading the scalars are nodes, so the pair lists that json2 uses stay empty
  // everywhere.
  for (const auto& n : nodes) {
    EXPECT_TRUE(n.members.empty());
    EXPECT_TRUE(n.items.empty());
  }
}

}  // namespace
}  // namespace nilvo
