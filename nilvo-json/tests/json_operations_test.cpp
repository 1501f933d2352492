/*
 * Exercises what a JsonAdapter answers about its nodes: references, pointers, paths, traits,
 * metadata, properties, records and quantity literals. Many tests run under both readings, because
 * a scalar is a node in the plain reading but just a property of its container in json2, which
 * decides whether a pointer can reach it. Child nodes are looked up by name to get an id, and that
 * id is passed to the adapter method under test.
 */
#include "nilvo-json/src/tree/json_tree.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

JsonAdapter read(std::string_view text, bool json2) {
  auto got = parse_json_node_text(text, json2);
  EXPECT_TRUE(got.has_value()) << text;
  return got ? std::move(*got) : JsonAdapter(JsonTree{});
}

// Gives the first of several children with the same name. In json2 a scalar member is not a child,
// so asking for one gives nullopt and the result must not be dereferenced.
std::optional<NodeId> child_named(const JsonAdapter& source, NodeId node, std::string_view name) {
  auto found = json_children_named(source.tree(), node, name);
  if (found.empty()) return std::nullopt;
  return found.front();
}

TEST(JsonRefTest, InsideReferenceFollowsTheReading) {
  for (bool json2 : {false, true}) {
    // The target b is a scalar. The plain reading has a node for it, so the reference resolves; in
    // json2 it is a property of the root and there is no node to return.
    JsonAdapter scalar_target = read(R"({"a":{"$ref":"#/b"},"b":1})", json2);
    NodeId a = *child_named(scalar_target, 0, "a");
    EXPECT_EQ(scalar_target.reference_property(a), "$ref");
    auto to_number = scalar_target.resolve(a, "$ref", std::nullopt);
    if (json2) {
      EXPECT_EQ(to_number, std::nullopt);
    } else {
      ASSERT_TRUE(to_number.has_value());
      EXPECT_EQ(scalar_target.name(*to_number), "b");
      EXPECT_EQ(scalar_target.traits(*to_number), (std::vector<std::string>{"number", "scalar"}));
    }

    // An object is a node in both readings, so the same reference resolves in both.
    JsonAdapter object_target = read(R"({"a":{"$ref":"#/b"},"b":{}})", json2);
    NodeId a2 = *child_named(object_target, 0, "a");
    EXPECT_EQ(object_target.resolve(a2, "$ref", std::nullopt), child_named(object_target, 0, "b"));

    // An empty reference and a bare "#" both mean the whole document, so they lead to the root, id
    // 0.
    for (std::string_view ref : {"", "#"}) {
      JsonAdapter to_root = read(std::string(R"({"a":{"$ref":")") + std::string(ref) + "\"}}", json2);
      EXPECT_EQ(to_root.resolve(*child_named(to_root, 0, "a"), "$ref", std::nullopt), NodeId{0}) << ref;
    }
  }
}

TEST(JsonRefTest, OutsideReferenceIsOnlyHandedBack) {
  for (bool json2 : {false, true}) {
    // The text is split at the "#" into document and fragment. The member "other" holds the same
    // text but gives nothing, because just "$ref" is taken as a reference to another document.
    JsonAdapter t = read(R"({"$ref":"other.json#/x","other":"other.json#/x"})", json2);
    EXPECT_EQ(t.resolve(0, "$ref", std::nullopt), std::nullopt);
    auto ext = t.external_reference(0, "$ref", std::nullopt);
    ASSERT_TRUE(ext.has_value());
    EXPECT_EQ(ext->document, "other.json");
    EXPECT_EQ(ext->fragment, "/x");
    EXPECT_EQ(t.external_reference(0, "other", std::nullopt), std::nullopt);

    // An empty fragment after "#" is reported like a missing one, as nullopt and not as an empty
    // string.
    for (std::string_view ref : {"other.json#", "other.json"}) {
      JsonAdapter bare = read(std::string(R"({"$ref":")") + std::string(ref) + "\"}", json2);
      auto e = bare.external_reference(0, "$ref", std::nullopt);
      ASSERT_TRUE(e.has_value()) << ref;
      EXPECT_EQ(e->document, "other.json");
      EXPECT_EQ(e->fragment, std::nullopt);
    }
    JsonAdapter inside = read(R"({"$ref":"#/a"})", json2);
    EXPECT_EQ(inside.external_reference(0, "$ref", std::nullopt), std::nullopt);
  }
}

TEST(JsonRefTest, OtherPropertiesDerefOnlyPointers) {
  // For members other than "$ref" the value must be a pointer with a leading slash, with or
  // without "#" before it. So q fails for lack of the slash, and the empty s gives nullopt,
  // whereas an empty "$ref" leads to the root.
  JsonAdapter t = read(R"({"a":[{}],"p":"/a/0","q":"a/0","r":"#/a/0","s":""})", false);
  NodeId item = *child_named(t, *child_named(t, 0, "a"), "0");
  EXPECT_EQ(t.resolve(0, "p", std::nullopt), item);
  EXPECT_EQ(t.resolve(0, "q", std::nullopt), std::nullopt);
  EXPECT_EQ(t.resolve(0, "r", std::nullopt), item);
  EXPECT_EQ(t.resolve(0, "s", std::nullopt), std::nullopt);
  EXPECT_EQ(t.resolve(0, "missing", std::nullopt), std::nullopt);
  EXPECT_EQ(t.reference_property(0), std::nullopt);
}

TEST(JsonPointerTest, TokensUnescapeAndIndexesAreExact) {
  JsonAdapter t = read(R"({"a/b":1,"m~n":2,"~1":3,"x":[10,{}],"a b":4,"":5})", false);
  const JsonTree& tree = t.tree();
  // Resolves a pointer and writes the found node back as a path. Paths show names unescaped, so
  // /a~1b comes back as /a/b, which as a pointer would mean b inside a.
  auto named = [&](std::string_view pointer) -> std::optional<std::string> {
    auto node = resolve_json_pointer(tree, pointer);
    if (!node) return std::nullopt;
    return json_node_path(tree, *node);
  };
  EXPECT_EQ(named("/a~1b"), "/a/b");
  EXPECT_EQ(named("/m~0n"), "/m~n");
  // The order of unescaping matters: ~1 has to be replaced before ~0. The other way round, ~01
  // would first become ~1 and then a slash.
  EXPECT_EQ(named("/~01"), "/~1");
  EXPECT_EQ(named("/x/1"), "/x/1");
  // An index must be written exactly, so a leading zero or a sign finds nothing.
  EXPECT_EQ(named("/x/01"), std::nullopt);
  EXPECT_EQ(named("/x/-1"), std::nullopt);
  EXPECT_EQ(named("/"), "/");  // the member with the empty name: a path of one empty label
  // The member with the empty name and the root both print as "/", so the node itself is compared
  // here.
  EXPECT_EQ(resolve_json_pointer(tree, "/"), child_named(t, 0, ""));
  EXPECT_EQ(named(""), "/");
  EXPECT_EQ(named("x"), std::nullopt);
  // A fragment is percent-decoded before it is resolved as a pointer: %20 becomes the space in "a
  // b".
  EXPECT_EQ(t.resolve_fragment(0, "/a%20b"), child_named(t, 0, "a b"));

  JsonAdapter t2 = read(R"({"x":[10,{}]})", true);
  // The scalar 10 is an item of the array and has no node in json2, while the object beside it
  // does.
  EXPECT_EQ(resolve_json_pointer(t2.tree(), "/x/0"), std::nullopt);
  EXPECT_TRUE(resolve_json_pointer(t2.tree(), "/x/1").has_value());
}

TEST(JsonPointerTest, PercentDecoding) {
  EXPECT_EQ(percent_decode_fragment("/a%20b"), "/a b");
  // A malformed or cut-off escape is kept as written instead of failing. Hex digits count in
  // either case, and a byte that is not valid UTF-8, such as FF, becomes the replacement
  // character.
  EXPECT_EQ(percent_decode_fragment("%zz"), "%zz");
  EXPECT_EQ(percent_decode_fragment("%4"), "%4");
  EXPECT_EQ(percent_decode_fragment("%41%4a"), "AJ");
  EXPECT_EQ(percent_decode_fragment("%FF"), "\xEF\xBF\xBD");
}

TEST(JsonPathTest, NodePaths) {
  JsonAdapter obj = read(R"({"a/b":1})", false);
  EXPECT_EQ(json_node_path(obj.tree(), *child_named(obj, 0, "a/b")), "/a/b");
  JsonAdapter arr = read("[1,2,3]", false);
  // Ids start with the root at 0, so node 3 is the third item, whose path counts from 0 and ends
  // in 2.
  EXPECT_EQ(json_node_path(arr.tree(), 3), "/2");
  EXPECT_EQ(json_node_path(arr.tree(), 0), "/");
}

TEST(JsonOperationsTest, TraitsTypeAndLength) {
  JsonAdapter t = read(R"({"s":"h\u00e9llo","o":{"k":1,"l":[1,2]},"n":null})", false);
  NodeId s = *child_named(t, 0, "s");
  EXPECT_EQ(t.traits(s), (std::vector<std::string>{"string", "scalar"}));
  EXPECT_EQ(t.traits(0), (std::vector<std::string>{"object"}));
  // Length counts characters, not bytes: the accented letter takes two bytes in UTF-8, which would
  // make 6.
  EXPECT_EQ(t.metadata(s, "length")->as_int(), 5);
  EXPECT_EQ(t.metadata(s, "type")->as_text(), "string");
  NodeId n = *child_named(t, 0, "n");
  EXPECT_EQ(t.metadata(n, "length"), std::nullopt);
  EXPECT_EQ(t.metadata(n, "type")->as_text(), "null");
  EXPECT_EQ(t.metadata(n, "size"), std::nullopt);
  // Both members count in either reading, whether they are two child nodes or two properties.
  for (bool json2 : {false, true}) {
    JsonAdapter both = read(R"({"k":1,"l":[1,2]})", json2);
    EXPECT_EQ(both.metadata(0, "length")->as_int(), 2) << json2;
    EXPECT_EQ(both.metadata(0, "type")->as_text(), "object");
  }
  JsonAdapter root_list = read("[1,2,3]", true);
  EXPECT_EQ(root_list.metadata(0, "length")->as_int(), 3);
  EXPECT_EQ(root_list.metadata(0, "type")->as_text(), "array");
}

TEST(JsonOperationsTest, PropertiesAndTextByReading) {
  const std::string text = R"({"k":1,"l":[1,2],"m":[{}],"o":{}})";
  JsonAdapter json = read(text, false);
  // In the plain reading property() looks at the child with that name and gives its scalar or its
  // list of scalars. An array holding an object, or an object itself, gives nothing, and
  // properties() stays empty because the members are nodes.
  EXPECT_EQ(json.property(0, "k")->as_int(), 1);
  auto list = json.property(0, "l");
  ASSERT_TRUE(list && list->is(ValueTag::List));
  EXPECT_EQ(list->as_list().size(), 2u);
  EXPECT_EQ(json.property(0, "m"), std::nullopt);
  EXPECT_EQ(json.property(0, "o"), std::nullopt);
  EXPECT_EQ(json.property(0, "zz"), std::nullopt);
  EXPECT_TRUE(json.properties(0).empty());
  EXPECT_EQ(json.default_value(0), std::nullopt);
  EXPECT_EQ(json.default_value(*child_named(json, 0, "k"))->as_int(), 1);

  JsonAdapter json2 = read(text, true);
  EXPECT_EQ(json2.property(0, "k")->as_int(), 1);
  EXPECT_EQ(json2.property(0, "l")->as_list().size(), 2u);
  EXPECT_EQ(json2.property(0, "m"), std::nullopt);
  // Just k and l are listed; m and o contain or are objects, so they are child nodes.
  auto props = json2.properties(0);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].name, "k");
  EXPECT_EQ(props[1].name, "l");
  // Scalars of an inner array are its properties and its text.
  JsonAdapter items = read(R"([[7,{}]])", true);
  // Node 1 is the inner array. Its text is a list of its scalars alone, so the object is left out,
  // and the root has no text because its one item is a container.
  auto item_props = items.properties(1);
  ASSERT_EQ(item_props.size(), 1u);
  EXPECT_EQ(item_props[0].name, "0");
  EXPECT_EQ(items.default_value(1)->as_list().size(), 1u);
  EXPECT_EQ(items.default_value(0), std::nullopt);
  JsonAdapter root_list = read("[1,2]", true);
  EXPECT_EQ(root_list.default_value(0)->as_list().size(), 2u);
}

// A node as the record a command outside the engine receives: the json2
// reading adds the node's scalar members after its name and text.
TEST(JsonOperationsTest, NodeRecordsByReading) {
  const std::string text = R"({"c":{"name":"x","text":"t","n":2,"d":{}}})";
  JsonAdapter json = read(text, false);
  const NodeId c = *child_named(json, 0, "c");
  EXPECT_EQ(value_to_text(node_as_record(json, c)), R"(%(name = "c"; text = null))");
  JsonAdapter json2 = read(text, true);
  const NodeId c2 = *child_named(json2, 0, "c");
  // The member "name" does not displace the node's own name, the member "text" fills the text
  // field, and d is left out because it is a node.
  EXPECT_EQ(value_to_text(node_as_record(json2, c2)), R"(%(name = "c"; text = "t"; n = 2))");
}

// A JSON tree reads literals with the standard quantity reader, as with no source.
TEST(JsonOperationsTest, LiteralsReadAsWithNoSource) {
  JsonAdapter json = read(R"({"d":"5 km"})", false);
  const literal_parser reader(json);
  for (std::string_view literal : {"5 km", "3 m/s", "2 kg", "5 x", "x"}) {
    const std::optional<QuantityParts> own = split_quantity_text(literal, reader);
    const std::optional<QuantityParts> standard = split_quantity_text(literal, standard_unit_resolver());
    // Both readers must agree on failure as well as on success. Stopping here on a mismatch also
    // keeps the comparisons below from reading an empty optional.
    ASSERT_EQ(own.has_value(), standard.has_value()) << literal;
    if (own) {
      EXPECT_EQ(own->magnitude, standard->magnitude) << literal;
      EXPECT_EQ(own->unit, standard->unit) << literal;
    }
  }
  const std::optional<QuantityParts> five = split_quantity_text("5 km", reader);
  ASSERT_TRUE(five.has_value());
  // The magnitude is converted to the base unit: 5 km gives 5000 m.
  EXPECT_EQ(five->magnitude, 5000);
  EXPECT_EQ(five->unit, "m");
}

TEST(JsonOperationsTest, IdsNeverIssuedGiveEmptyAnswers) {
  JsonAdapter t = read(R"({"a":{"$ref":"#"}})", false);
  // The document has nodes 0 to 2, so 3 is the first unused id, and the last entry is the largest
  // value a NodeId can hold. Each query must answer with nothing instead of indexing past the end.
  const NodeId stale[] = {3, 1000, ~NodeId{0}};
  for (NodeId id : stale) {
    EXPECT_EQ(t.parent(id), std::nullopt);
    EXPECT_TRUE(t.children(id).empty());
    EXPECT_EQ(t.name(id), std::nullopt);
    EXPECT_TRUE(t.traits(id).empty());
    EXPECT_EQ(t.property(id, "a"), std::nullopt);
    EXPECT_TRUE(t.properties(id).empty());
    EXPECT_EQ(t.default_value(id), std::nullopt);
    EXPECT_EQ(t.metadata(id, "type"), std::nullopt);
    EXPECT_EQ(t.resolve(id, "$ref", std::nullopt), std::nullopt);
    EXPECT_EQ(t.reference_property(id), std::nullopt);
    // A path always has text, so an unknown id gives the same "/" as the root; the path alone does
    // not show that a node exists.
    EXPECT_EQ(json_node_path(t.tree(), id), "/");
  }
}

TEST(JsonOperationsTest, FixedAnswers) {
  JsonAdapter t = read("{}", false);
  EXPECT_EQ(t.root(), 0u);
  // The answer is true even though this document has no node 5.
  EXPECT_EQ(t.may_link(0, 5), true);
  EXPECT_TRUE(t.walks_for_references());
  EXPECT_TRUE(t.defines_references());
  EXPECT_TRUE(t.metadata_names(0).empty());
  EXPECT_EQ(source_kind_word_of<JsonAdapter>(), "json");
}

}  // namespace
}  // namespace nilvo
