/*
 * Checks the shape of json2 trees and of trees read from text with one JSON value per line. In a
 * json2 tree a scalar lives inside its container: as a member pair under a name index, as an item
 * pair under its position, or in a list when the whole array is scalar. The tests look at nodes
 * through view_of and compare exact ids, so they also pin the order in which nodes are made.
 */
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-json/tests/tree_view.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

JsonTree read2(std::string_view text) {
  auto got = parse_json_node_text(text, true);
  EXPECT_TRUE(got.has_value()) << text;
  return got ? got->tree() : JsonTree{};
}

// The marker -999 stands for a wrong type, both for an item and for the whole value. A non-list
// therefore differs from an empty list, which gives an empty vector; the check on "b":[] depends
// on that.
std::vector<std::int64_t> ints(const Value& v) {
  std::vector<std::int64_t> out;
  if (!v.is(ValueTag::List)) return {-999};
  for (const Value& item : v.as_list()) out.push_back(item.is(ValueTag::Integer) ? item.as_int() : -999);
  return out;
}

TEST(Json2Test, RootArrayOfScalarsIsOneNodeHoldingTheList) {
  // An empty root array still holds a list, an empty one, and not null.
  JsonTree empty = read2("[]");
  ASSERT_EQ(empty.size(), 1u);
  ASSERT_TRUE(view_of(empty, 0).value.is(ValueTag::List));
  EXPECT_TRUE(view_of(empty, 0).value.as_list().empty());

  JsonTree mixed = read2(R"([1,"s"])");
  ASSERT_EQ(mixed.size(), 1u);
  const JsonNodeView root = view_of(mixed, 0);
  EXPECT_EQ(root.kind, JsonNodeKind::array);
  ASSERT_TRUE(root.value.is(ValueTag::List));
  ASSERT_EQ(root.value.as_list().size(), 2u);
  EXPECT_EQ(root.value.as_list()[0].as_int(), 1);
  EXPECT_EQ(root.value.as_list()[1].as_text(), "s");
  EXPECT_TRUE(root.items.empty());
  EXPECT_TRUE(root.children.empty());
}

TEST(Json2Test, ScalarMemberArraysBecomeListPairs) {
  JsonTree t = read2(R"({"a":[1,2],"b":[]})");
  ASSERT_EQ(t.size(), 1u);
  const JsonNodeView root = view_of(t, 0);
  ASSERT_EQ(root.members.size(), 2u);
  // A member pair stores an index into the tree's name table, so the text has to be looked up
  // there.
  EXPECT_EQ(t.names.names[root.members[0].first], "a");
  EXPECT_EQ(ints(root.members[0].second), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(t.names.names[root.members[1].first], "b");
  EXPECT_EQ(ints(root.members[1].second), (std::vector<std::int64_t>{}));
  EXPECT_TRUE(root.children.empty());
}

TEST(Json2Test, MemberArrayIsMadeAfterItsFirstContainerItem) {
  // The root is 0, the object is 1 and the array is 2. The array gets its node once the object
  // shows that it is not a plain scalar list, so a child can have a lower id than its parent.
  JsonTree t = read2(R"({"a":[1,{"b":2},3]})");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(view_of(t, 0).children, (std::vector<NodeId>{2}));

  const JsonNodeView inner = view_of(t, 1);
  EXPECT_EQ(inner.kind, JsonNodeKind::object);
  EXPECT_EQ(inner.label.kind, JsonLabelKind::index);
  // The label is the position in the source array, not the position among child nodes, where this
  // object would be 0.
  EXPECT_EQ(inner.label.payload, 1u);
  EXPECT_EQ(inner.parent, NodeId{2});
  ASSERT_EQ(inner.members.size(), 1u);
  EXPECT_EQ(t.names.names[inner.members[0].first], "b");
  EXPECT_EQ(inner.members[0].second.as_int(), 2);

  const JsonNodeView array = view_of(t, 2);
  EXPECT_EQ(array.kind, JsonNodeKind::array);
  EXPECT_EQ(array.parent, NodeId{0});
  EXPECT_EQ(array.children, (std::vector<NodeId>{1}));
  ASSERT_EQ(array.items.size(), 2u);
  EXPECT_EQ(array.items[0].first, 0u);
  EXPECT_EQ(array.items[0].second.as_int(), 1);
  // Position 1 is missing from the pairs because the object there is a child node. Pairs and
  // children together cover positions 0 to 2.
  EXPECT_EQ(array.items[1].first, 2u);
  EXPECT_EQ(array.items[1].second.as_int(), 3);
  EXPECT_TRUE(array.value.is_null());
}

TEST(Json2Test, NestedRootArrayKeepsItemsAsPairs) {
  // An all-scalar array becomes one list as the root or as an object member. Inside another array
  // it is a node of its own, with its scalars as item pairs.
  JsonTree t = read2("[[1,2]]");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(view_of(t, 0).value.is_null());
  EXPECT_EQ(view_of(t, 0).children, (std::vector<NodeId>{1}));
  ASSERT_EQ(view_of(t, 1).items.size(), 2u);
  EXPECT_EQ(view_of(t, 1).items[0].first, 0u);
  EXPECT_EQ(view_of(t, 1).items[0].second.as_int(), 1);
  EXPECT_EQ(view_of(t, 1).items[1].first, 1u);
  EXPECT_EQ(view_of(t, 1).items[1].second.as_int(), 2);
}

TEST(Json2Test, ScalarRootIsOneNode) {
  JsonTree t = read2(" 5 ");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(view_of(t, 0).kind, JsonNodeKind::number);
  EXPECT_EQ(view_of(t, 0).value.as_int(), 5);
}

TEST(JsonLinesTest, BlankLinesTakeNoIndex) {
  // The empty line and the line of spaces are skipped without using up an index, and the carriage
  // return is accepted as white space. So 1 is named "0" and 2 is named "1".
  const std::string text = "1\n\n  \n2\r\n";
  auto json = parse_json_lines(text, false);
  ASSERT_TRUE(json.has_value());
  const auto nodes = views_of(json->tree());
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].children, (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(json->name(1), "0");
  EXPECT_EQ(json->name(2), "1");
  EXPECT_EQ(nodes[2].value.as_int(), 2);

  // The last line needs no newline. The two scalars stay in the root as items 0 and 1; the object
  // takes index 2 as its name but is node 1, the first one made after the root.
  auto json2 = parse_json_lines(text + "{\"a\":1}", true);
  ASSERT_TRUE(json2.has_value());
  const JsonNodeView root = view_of(json2->tree(), 0);
  ASSERT_EQ(root.items.size(), 2u);
  EXPECT_EQ(root.items[0].first, 0u);
  EXPECT_EQ(root.items[1].first, 1u);
  EXPECT_EQ(root.items[1].second.as_int(), 2);
  EXPECT_EQ(root.children, (std::vector<NodeId>{1}));
  EXPECT_EQ(json2->name(1), "2");
}

TEST(JsonLinesTest, EmptyTextGivesAnEmptyRoot) {
  // No lines means no values, which is a valid empty array here, while the single-value reader
  // reports an error for empty text.
  for (std::string_view text : {"", "\n \n"}) {
    auto got = parse_json_lines(text, false);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->tree().size(), 1u);
    EXPECT_EQ(view_of(got->tree(), 0).kind, JsonNodeKind::array);
  }
}

TEST(JsonLinesTest, ErrorsCountWithinTheLine) {
  auto bad = parse_json_lines("1\n2\nx\n", false);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "expected value at line 1 column 1");
  auto trailing = parse_json_lines("1\n[1] 2\n", true);
  ASSERT_FALSE(trailing.has_value());
  EXPECT_EQ(trailing.error().text(), "trailing characters at line 1 column 5");
}

}  // namespace
}  // namespace nilvo
