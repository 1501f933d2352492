// The two readings of a CBOR item: which nodes there are, their names, kinds,
// values, tags and built-in attributes.

#include "nilvo-cbor/src/tree/cbor_tree.hpp"
#include "nilvo-cbor/tests/cbor_bytes.hpp"

#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::double_item;
using testing::hex;
using testing::text_item;

// A failed read is recorded as a test failure and gives an adapter with no nodes, which answers
// every id as unknown. The function returns a value, so a fatal ASSERT cannot be used in it.
CborAdapter tree_of(const std::string& bytes, bool json2 = false) {
  auto tree = read_cbor_tree(bytes, json2);
  EXPECT_TRUE(tree.has_value()) << tree.error().message();
  if (!tree) return CborAdapter({}, json2);
  return std::move(*tree);
}

std::vector<std::string> child_names(const CborAdapter& tree, NodeId node) {
  std::vector<std::string> out;
  for (NodeId child : tree.children(node)) out.push_back(tree.name(child).value_or("<none>"));
  return out;
}

std::string shown(const std::optional<Value>& v) {
  if (!v) return "<none>";
  switch (v->tag()) {
    case ValueTag::Integer: return "i:" + display_text(*v);
    case ValueTag::Float: return "f:" + display_text(*v);
    case ValueTag::Text: return "t:" + v->as_text();
    case ValueTag::Boolean: return "b:" + display_text(*v);
    case ValueTag::Null: return "null";
    case ValueTag::List: {
      std::string out = "[";
      for (const Value& item : v->as_list()) out += shown(item) + ";";
      return out + "]";
    }
    case ValueTag::Instant:
      // Prints seconds, then the raw nanosecond count without padding, then the offset if there is
      // one: 02:00 ahead shows as +120, in minutes.
      return "@" + std::to_string(v->as_instant().seconds) + "." + std::to_string(v->as_instant().nanos) +
             (v->as_instant().offset ? "+" + std::to_string(*v->as_instant().offset) : "");
    default: return "?" + display_text(*v);
  }
}

TEST(CborTree, ANumberAloneIsTheOneNode) {
  // The first byte announces a one-byte argument, and 2a is 42.
  const CborAdapter tree = tree_of(hex("18 2a"));
  ASSERT_EQ(tree.nodes().size(), 1u);
  EXPECT_EQ(tree.root(), 0u);
  EXPECT_EQ(tree.traits(0), (std::vector<std::string>{"number", "scalar"}));
  EXPECT_EQ(shown(tree.default_value(0)), "i:42");
  EXPECT_EQ(tree.name(0), std::nullopt);
  EXPECT_EQ(tree.parent(0), std::nullopt);
  EXPECT_EQ(cbor_node_path(tree, 0), "/");
  EXPECT_EQ(shown(tree.metadata(0, "type")), "t:number");
  EXPECT_EQ(tree.metadata(0, "tag"), std::nullopt);
  EXPECT_EQ(tree.metadata(0, "length"), std::nullopt);
}

TEST(CborTree, KeysOfEveryKindNameTheChildren) {
  // 1, "a", h'01ff', -5, 1.5, 2.0, true, null, [], 1(0)
  const std::string map = hex("aa 01 00 61 61 00 42 01 ff 00 24 00 f9 3e00 00 f9 4000 00 f5 00 f6 00 80 00 c1 00 00");
  // Ten pairs, each with the value 0, so that only the keys differ.
  const CborAdapter tree = tree_of(map);
  // 2.0 is written as "2", the same as an integer key would be. The empty array and the tagged
  // 1(0) both end as "?".
  EXPECT_EQ(child_names(tree, 0),
            (std::vector<std::string>{"1", "a", "01ff", "-5", "1.5", "2", "true", "null", "?", "?"}));
  // A key that is a wide negative integer still writes all its digits.
  const CborAdapter wide = tree_of(hex("a1") + testing::head64(1, std::numeric_limits<std::uint64_t>::max()) + hex("00"));
  // The argument 2^64 - 1 stands for -1 - (2^64 - 1), which is -2^64 and needs the wide type to be
  // written out.
  EXPECT_EQ(child_names(wide, 0), (std::vector<std::string>{"-18446744073709551616"}));
}

TEST(CborTree, PlainReadingMakesANodeOfEveryItem) {
  // {"a": {"b": ["x", "y", "z"], "n": null}, "a": 7}
  const std::string bytes = hex("a2 61 61 a2 61 62 83 61 78 61 79 61 7a 61 6e f6 61 61 07");
  // Ids follow the order of the bytes: 0 is the top map, 1 the first "a", 2 "b", 3 to 5 its
  // elements, 6 "n" and 7 the second "a".
  const CborAdapter tree = tree_of(bytes);
  ASSERT_EQ(tree.nodes().size(), 8u);
  // Both entries of the repeated key stay as children.
  EXPECT_EQ(child_names(tree, 0), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(child_names(tree, 2), (std::vector<std::string>{"0", "1", "2"}));
  // Node 4 is the second element of "b", so its own part of the path is the index 1.
  EXPECT_EQ(cbor_node_path(tree, 4), "/a/b/1");
  EXPECT_EQ(tree.parent(4), 2u);
  EXPECT_EQ(shown(tree.default_value(4)), "t:y");
  EXPECT_EQ(tree.default_value(2), std::nullopt);  // an array has no value of its own
  EXPECT_EQ(tree.traits(2), (std::vector<std::string>{"array"}));
  EXPECT_EQ(shown(tree.metadata(2, "length")), "i:3");
  // Both entries named "a" count towards the length.
  EXPECT_EQ(shown(tree.metadata(0, "length")), "i:2");
  // The first child of the name counts; maps, arrays and nulls give no property.
  EXPECT_EQ(tree.property(0, "a"), std::nullopt);
  // "b" holds an array and "n" a null, the two other ways a child that exists still gives no
  // property.
  EXPECT_EQ(tree.property(1, "b"), std::nullopt);
  EXPECT_EQ(tree.property(1, "n"), std::nullopt);
  // Elements are named by index, so the same lookup works on an array.
  EXPECT_EQ(shown(tree.property(2, "0")), "t:x");
  // The node has children, yet lists no properties, since only json2 keeps pairs.
  EXPECT_TRUE(tree.properties(1).empty());
  // Ids never issued answer empty.
  EXPECT_EQ(tree.parent(99), std::nullopt);
  EXPECT_TRUE(tree.children(99).empty());
  EXPECT_TRUE(tree.traits(99).empty());
  EXPECT_EQ(tree.metadata(99, "type"), std::nullopt);
  EXPECT_EQ(cbor_node_path(tree, 99), "/");
}

TEST(CborTree, ScalarValuesAndTheirAttributes) {
  struct Case {
    std::string bytes;
    std::string kind;
    std::string value;
    std::string tag;
    std::string length;
  };
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The cases sit on both sides of the signed limit. An argument of 2^63 - 1 gives an integer and
  // 2^63 gives text, while as a negative item 2^63 - 1 is still the integer -2^63. Lengths count
  // what the document held: three bytes behind six hex digits, and five characters in the six
  // bytes of "héllo".
  const Case cases[] = {
      {hex("43 01 02 03"), "bytes", "t:010203", "<none>", "i:3"},
      {hex("d8 20") + text_item("h\xc3\xa9llo"), "string", "t:h\xc3\xa9llo", "i:32", "i:5"},
      {testing::head64(0, max), "number", "t:18446744073709551615", "<none>", "<none>"},
      {testing::head64(1, max), "number", "t:-18446744073709551616", "<none>", "<none>"},
      {testing::head64(0, 9223372036854775807ull), "number", "i:9223372036854775807", "<none>", "<none>"},
      {testing::head64(0, 9223372036854775808ull), "number", "t:9223372036854775808", "<none>", "<none>"},
      {testing::head64(1, 9223372036854775807ull), "number", "i:-9223372036854775808", "<none>", "<none>"},
      {hex("f9 3e00"), "number", "f:1.5", "<none>", "<none>"},
      {hex("f5"), "boolean", "b:true", "<none>", "<none>"},
      {hex("f6"), "null", "<none>", "<none>", "<none>"},
      // A tag number past the integer range reads as digits.
      {testing::head64(6, max) + hex("01"), "number", "i:1", "t:18446744073709551615", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.value);
    const CborAdapter tree = tree_of(c.bytes);
    EXPECT_EQ(shown(tree.metadata(0, "type")), "t:" + c.kind);
    EXPECT_EQ(shown(tree.default_value(0)), c.value);
    EXPECT_EQ(shown(tree.metadata(0, "tag")), c.tag);
    EXPECT_EQ(shown(tree.metadata(0, "length")), c.length);
    // No case is a container, so each node has the word "scalar" as well as its kind.
    EXPECT_EQ(tree.traits(0), (std::vector<std::string>{c.kind, "scalar"}));
  }
}

TEST(CborTree, DateTimeTagsMakeInstants) {
  struct Case {
    std::string bytes;
    std::string kind;
    std::string value;
    std::string tag;
  };
  // The half float be00 is -1.5, held as second -2 plus 500000000 nanoseconds. The bytes 39 0e0f
  // carry 3599 and so mean -3600. Values beyond the range of seconds stop at its ends, and NaN
  // reads as 0. The offset +02:00 is kept beside the moment itself, which is 05:08:09 in UTC.
  const Case cases[] = {
      {hex("c1 00"), "instant", "@0.0", "i:1"},
      {hex("c1 f9 be00"), "instant", "@-2.500000000", "i:1"},
      {hex("c1 39 0e0f"), "instant", "@-3600.0", "i:1"},
      // Just below zero the fraction rounds to a whole second, which carries.
      {"\xc1" + double_item(-1e-17), "instant", "@0.0", "i:1"},
      {hex("c1 f9 7e00"), "instant", "@0.0", "i:1"},
      {hex("c1 f9 7c00"), "instant", "@9223372036854775807.0", "i:1"},
      {hex("c1 f9 fc00"), "instant", "@-9223372036854775808.0", "i:1"},
      {"\xc1" + double_item(1e300), "instant", "@9223372036854775807.0", "i:1"},
      {"\xc1" + testing::head64(0, std::numeric_limits<std::uint64_t>::max()), "instant", "@9223372036854775807.0",
       "i:1"},
      {"\xc0" + text_item("2024-05-06T07:08:09+02:00"), "instant", "@1714972089.0+120", "i:0"},
      {"\xc0" + text_item("yesterday"), "string", "t:yesterday", "i:0"},
      // Tag 1 over a text and tag 0 over a number are looked through.
      {"\xc1" + text_item("x"), "string", "t:x", "i:1"},
      {hex("c0 05"), "number", "i:5", "i:0"},
      // A chain records its innermost tag; the instant test runs at every level.
      {hex("d8 20 c1 05"), "instant", "@5.0", "i:1"},
      {hex("c1 d8 20 05"), "number", "i:5", "i:32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const CborAdapter tree = tree_of(c.bytes);
    // However long the chain, tags make no nodes of their own.
    ASSERT_EQ(tree.nodes().size(), 1u);
    EXPECT_EQ(shown(tree.metadata(0, "type")), "t:" + c.kind);
    EXPECT_EQ(shown(tree.default_value(0)), c.value);
    EXPECT_EQ(shown(tree.metadata(0, "tag")), c.tag);
  }
}

TEST(CborTree, Json2KeepsScalarsAsPairs) {
  // {"x": 1, "y": {}}
  const CborAdapter tree = tree_of(hex("a2 61 78 01 61 79 a0"), true);
  // Only the two maps are nodes. The value of "y" is one although it is empty, while "x" is a pair
  // of the top map.
  ASSERT_EQ(tree.nodes().size(), 2u);
  EXPECT_EQ(child_names(tree, 0), (std::vector<std::string>{"y"}));
  EXPECT_EQ(shown(tree.property(0, "x")), "i:1");
  // "y" is a child, and in this reading a property lookup searches the pairs alone.
  EXPECT_EQ(tree.property(0, "y"), std::nullopt);
  const std::vector<Field> pairs = tree.properties(0);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].name, "x");
  EXPECT_EQ(shown(pairs[0].value), "i:1");
  // One child and one pair.
  EXPECT_EQ(shown(tree.metadata(0, "length")), "i:2");
  EXPECT_EQ(tree.default_value(0), std::nullopt);
  EXPECT_EQ(cbor_node_path(tree, 1), "/y");
}

TEST(CborTree, Json2ArraysOfScalarsAreValues) {
  // ["x", "y", "z"] at the top is one array node holding a list.
  const CborAdapter top = tree_of(hex("83 61 78 61 79 61 7a"), true);
  ASSERT_EQ(top.nodes().size(), 1u);
  EXPECT_EQ(shown(top.metadata(0, "type")), "t:array");
  EXPECT_EQ(shown(top.default_value(0)), "[t:x;t:y;t:z;]");
  // There are no children or items here, so the count comes from the list value alone.
  EXPECT_EQ(shown(top.metadata(0, "length")), "i:3");
  EXPECT_EQ(top.traits(0), (std::vector<std::string>{"array"}));

  // {"l": [1, 1(5)], "e": [], "t": 1(7), "m": [{"k": 2}, 3, [4]]}
  const std::string bytes = hex("a4 61 6c 82 01 c1 05 61 65 80 61 74 c1 07 61 6d 83 a1 61 6b 02 03 81 04");
  const CborAdapter tree = tree_of(bytes, true);
  // Each element is read with its own tags, so the second one is an instant inside the list.
  EXPECT_EQ(shown(tree.property(0, "l")), "[i:1;@5.0;]");
  // An empty array is a present, empty list and not a missing property.
  EXPECT_EQ(shown(tree.property(0, "e")), "[]");
  EXPECT_EQ(shown(tree.property(0, "t")), "@7.0");
  // "m" is the only entry whose array holds a map or an array; the other three are pairs of the
  // top map.
  EXPECT_EQ(child_names(tree, 0), (std::vector<std::string>{"m"}));
  const NodeId m = tree.children(0)[0];
  // Map and array elements are nodes named by index; scalars are items.
  EXPECT_EQ(child_names(tree, m), (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(shown(tree.default_value(m)), "[i:3;]");
  const std::vector<Field> items = tree.properties(m);
  ASSERT_EQ(items.size(), 1u);
  // The number 3 keeps its position in the full array, although it is the only item stored.
  EXPECT_EQ(items[0].name, "1");
  EXPECT_EQ(tree.property(m, "1"), std::nullopt);  // items are not searched by name
  // Two child nodes and one item.
  EXPECT_EQ(shown(tree.metadata(m, "length")), "i:3");
  // [4] is an element of an array and so gets a node, whereas "l", an array of scalars under a
  // map, is a pair. Its own elements are held as a list value.
  const NodeId inner = tree.children(m)[1];
  EXPECT_EQ(shown(tree.default_value(inner)), "[i:4;]");
  EXPECT_EQ(cbor_node_path(tree, inner), "/m/2");
}

TEST(CborTree, Json2TagsAndTopScalars) {
  // A tag 1 integer at the top is a number holding an instant.
  const CborAdapter instant = tree_of(hex("c1 05"), true);
  EXPECT_EQ(shown(instant.metadata(0, "type")), "t:number");
  EXPECT_EQ(shown(instant.default_value(0)), "@5.0");
  // A chain records its outermost tag in this reading.
  const CborAdapter chain = tree_of(hex("d8 20 d8 21 a0"), true);
  EXPECT_EQ(shown(chain.metadata(0, "type")), "t:map");
  EXPECT_EQ(shown(chain.metadata(0, "tag")), "i:32");
  const CborAdapter plain = tree_of(hex("d8 20 d8 21 a0"));
  EXPECT_EQ(shown(plain.metadata(0, "tag")), "i:33");
}

TEST(CborTree, OnlyTheFirstItemIsRead) {
  const CborAdapter tree = tree_of(hex("01 02"));
  // The second byte would be a valid item, yet it gives neither a node nor an error.
  ASSERT_EQ(tree.nodes().size(), 1u);
  EXPECT_EQ(shown(tree.default_value(0)), "i:1");
  // Whatever follows is not looked at, not even when it is malformed.
  EXPECT_TRUE(read_cbor_tree(hex("01 ff 1c"), false).has_value());
}

TEST(CborTree, TheSharedHandleAnswersForTheTree) {
  auto shared = parse_cbor_document(hex("a1 61 61 01"), false);
  ASSERT_TRUE(shared.has_value());
  // The handle answers with the same ids as the tree, the top map being 0 and its only member 1.
  EXPECT_EQ(shared->children(0), (std::vector<NodeId>{1}));
  EXPECT_EQ(shown(shared->property(0, "a")), "i:1");
  EXPECT_FALSE(shared->defines_references());
  // CborAdapter defines neither this answer nor the step estimate below, so both come from outside
  // it.
  EXPECT_TRUE(shared->walks_for_references());
  EXPECT_EQ(shared->estimate_step({}, ChildStep{}), std::nullopt);
  // The head declares two elements and only one follows. The decoder's message must arrive
  // unchanged through both the tree reader and the handle.
  auto failed = parse_cbor_document(hex("82 01"), false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "cbor: Io(UnexpectedEof)");
}

}  // namespace
}  // namespace nilvo
