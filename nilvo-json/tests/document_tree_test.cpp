/*
 * Turns YAML text, TOML text and ready-made document values into JSON trees, and checks the names,
 * values, traits and node order that come out. The helpers parse text into a JsonAdapter and
 * record a test failure if the reader refuses it; tests then look up children by member name,
 * starting at node 0, the root. The json2 flag selects the reading in which scalars and arrays of
 * scalars stay inside their parent node instead of becoming nodes. Tests that expect an error call
 * the parse functions directly, since the helpers count an error as a failure.
 */
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-json/tests/tree_view.hpp"

#include "nilvo-json/src/decode/structured.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

// Uses EXPECT because ASSERT can only stand in a function returning void. After a refused text the
// caller goes on with an adapter over an empty tree.
JsonAdapter yaml(std::string_view text, bool json2 = false) {
  auto got = parse_yaml_document(text, json2);
  EXPECT_TRUE(got.has_value()) << text << ": " << (got ? "" : got.error());
  return got ? std::move(*got) : JsonAdapter(JsonTree{});
}

JsonAdapter toml(std::string_view text, bool json2 = false) {
  auto got = parse_toml_document(text, json2);
  EXPECT_TRUE(got.has_value()) << text;
  return got ? std::move(*got) : JsonAdapter(JsonTree{});
}

// A child without a name is listed as "?", so it shows up in the comparison instead of being
// skipped.
std::vector<std::string> child_names(const JsonAdapter& t, NodeId node) {
  std::vector<std::string> out;
  for (NodeId child : t.children(node)) out.push_back(t.name(child).value_or("?"));
  return out;
}

// With repeated member names the first match wins; no match gives nullopt.
std::optional<NodeId> child(const JsonAdapter& t, NodeId node, std::string_view name) {
  auto found = json_children_named(t.tree(), node, name);
  if (found.empty()) return std::nullopt;
  return found.front();
}

TEST(YamlTreeTest, ScalarKeysBecomeMemberNames) {
  // YAML reads these keys as a number, a boolean and floats, but a member name is text, so each
  // one must come out in its written form and in source order.
  JsonAdapter t = yaml("1: one\ntrue: yes\n.inf: big\n.nan: odd\n");
  EXPECT_EQ(child_names(t, 0), (std::vector<std::string>{"1", "true", ".inf", ".nan"}));
}

TEST(YamlTreeTest, TagsAreDroppedAndNaNIsNull) {
  // The !!str tag makes 12 text instead of an integer, while !custom leaves no trace: b is an
  // ordinary object with the single trait "object".
  JsonAdapter t = yaml("a: !!str 12\nb: !custom {x: 1}\nc: .nan\n");
  auto a = child(t, 0, "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(t.default_value(*a)->as_text(), "12");
  auto b = child(t, 0, "b");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(t.traits(*b), (std::vector<std::string>{"object"}));
  EXPECT_EQ(child_names(t, *b), (std::vector<std::string>{"x"}));
  auto c = child(t, 0, "c");
  ASSERT_TRUE(c.has_value());
  // JSON has no NaN, so the member stays in the tree with a null value instead of being dropped.
  EXPECT_TRUE(t.default_value(*c)->is_null());
  EXPECT_EQ(t.traits(*c).front(), "null");
}

TEST(YamlTreeTest, AliasesGiveSeparateSubtrees) {
  JsonAdapter t = yaml("base: &b {k: 1}\nx: *b\ny: *b\n");
  auto x = child(t, 0, "x");
  auto y = child(t, 0, "y");
  ASSERT_TRUE(x && y);
  // Each alias is expanded into nodes of its own. If x and y shared one node, that node could not
  // have a single parent or path.
  EXPECT_NE(*x, *y);
  EXPECT_EQ(child_names(t, *x), (std::vector<std::string>{"k"}));
  EXPECT_EQ(child_names(t, *y), (std::vector<std::string>{"k"}));
  EXPECT_NE(t.children(*x), t.children(*y));
}

TEST(YamlTreeTest, ReaderFailuresAreNamed) {
  // Each level lists the one before it ten times, so a0 stands for 10 scalars, a1 for 100 and a9
  // for 10^10, all from ten short lines. The reader has to stop on its repetition limit instead of
  // expanding them.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    std::string prev = "*a" + std::to_string(level - 1);
    bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) bomb += (i ? ", " : "") + prev;
    bomb += "]\n";
  }
  std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported"},
      {bomb, "repetition limit exceeded"},
      {deep, "recursion limit exceeded"},
      {"a: *nowhere\n", "unknown anchor"},
  };
  for (const auto& c : cases) {
    auto got = parse_yaml_document(c.text, false);
    // The message prints just the first 40 characters, because the bomb text is long.
    ASSERT_FALSE(got.has_value()) << c.text.substr(0, 40);
    EXPECT_EQ(got.error(), c.error);
  }
  // The sequence is never closed. Just the presence of a position is checked, so the reader's
  // wording is left open.
  auto syntax = parse_yaml_document("a: [1, 2\n", false);
  ASSERT_FALSE(syntax.has_value());
  EXPECT_NE(syntax.error().find(" at line "), std::string::npos) << syntax.error();
}

TEST(YamlTreeTest, Json2Shapes) {
  // A scalar root and a root list of scalars both give exactly one node. The list is the node's
  // own value, and "length" counts its 3 items although the node has no children.
  JsonAdapter scalar = yaml("42\n", true);
  ASSERT_EQ(scalar.tree().size(), 1u);
  EXPECT_EQ(view_of(scalar.tree(), 0).value.as_int(), 42);
  JsonAdapter list = yaml("[1, 2, 3]\n", true);
  ASSERT_EQ(list.tree().size(), 1u);
  EXPECT_EQ(list.metadata(0, "length")->as_int(), 3);
  EXPECT_EQ(list.default_value(0)->as_list().size(), 3u);
}

TEST(TomlTreeTest, DateTimesStayTextAndNaNIsNull) {
  // A TOML date-time has no JSON counterpart, so it becomes a string with the text as written. The
  // same document is read both ways: as child nodes first, then as properties of the root.
  const std::string text = "when = 1979-05-27T07:32:00Z\nodd = nan\n";
  JsonAdapter t = toml(text);
  auto when = child(t, 0, "when");
  ASSERT_TRUE(when.has_value());
  EXPECT_EQ(t.traits(*when).front(), "string");
  EXPECT_EQ(t.default_value(*when)->as_text(), "1979-05-27T07:32:00Z");
  EXPECT_TRUE(t.default_value(*child(t, 0, "odd"))->is_null());

  JsonAdapter t2 = toml(text, true);
  EXPECT_EQ(t2.property(0, "when")->as_text(), "1979-05-27T07:32:00Z");
  EXPECT_TRUE(t2.property(0, "odd")->is_null());
}

TEST(TomlTreeTest, Json2ArraysOfTablesAreNodes) {
  // The array nums holds just scalars and stays a property of the root. The array item holds
  // tables, so it becomes a node whose children are the two tables, with paths counted from 0: the
  // second is /item/1.
  JsonAdapter t = toml("nums = [1, 2]\n[[item]]\nname = \"a\"\n[[item]]\nname = \"b\"\n", true);
  EXPECT_EQ(t.property(0, "nums")->as_list().size(), 2u);
  auto item = child(t, 0, "item");
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(t.traits(*item), (std::vector<std::string>{"array"}));
  auto tables = t.children(*item);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(t.property(tables[0], "name")->as_text(), "a");
  EXPECT_EQ(t.property(tables[1], "name")->as_text(), "b");
  EXPECT_EQ(json_node_path(t.tree(), tables[1]), "/item/1");
  // Pre-order ids: the array before its tables.
  EXPECT_LT(*item, tables[0]);
}

TEST(TomlTreeTest, KeepsDocumentOrder) {
  // The keys are deliberately out of alphabetical order; a sorted container on the way would give
  // a, m, z.
  JsonAdapter t = toml("z = 1\na = 2\nm = 3\n");
  EXPECT_EQ(child_names(t, 0), (std::vector<std::string>{"z", "a", "m"}));
}

TEST(TomlTreeTest, BadTomlFailsWithTheReadersLocation) {
  auto got = parse_toml_document("a = = 1\n", false);
  ASSERT_FALSE(got.has_value());
  // The column is left out of the comparison; the quoted source line is checked separately below.
  EXPECT_TRUE(got.error().starts_with("TOML parse error at line 1, column ")) << got.error();
  EXPECT_NE(got.error().find("a = = 1"), std::string::npos) << "the offending line follows";

  auto second = parse_toml_document("x = 1\ny = [1,\n", false);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().starts_with("TOML parse error at line ")) << second.error();

  // These 200 brackets are also never closed. Comparing just the common prefix lets the test hold
  // whether the reader complains about the depth or about the missing brackets.
  std::string deep = "a = ";
  for (int i = 0; i < 200; ++i) deep += "[";
  auto nested = parse_toml_document(deep, false);
  ASSERT_FALSE(nested.has_value());
  EXPECT_TRUE(nested.error().starts_with("TOML parse error")) << nested.error();
}

TEST(DocumentTreeTest, DeepDocumentBuildsWithoutRecursion) {
  // Far deeper than any reader allows; building and dropping must not recurse.
  Document d = Document::integer(1);
  // Each turn moves the previous document into a new one-item array, so nothing is copied. The
  // result is 100000 arrays around one integer, hence 100001 nodes, and in this single chain the
  // integer has the last id.
  for (int i = 0; i < 100000; ++i) {
    DocumentArray items;
    items.push_back(std::move(d));
    d = Document::array(std::move(items));
  }
  JsonAdapter json = build_json_tree_from_value(std::move(d), false);
  EXPECT_EQ(json.tree().size(), 100001u);
  EXPECT_EQ(view_of(json.tree(), json.tree().size() - 1).value.as_int(), 1);
}


// The tree built from a document has the shape of the json2 reading of the same text;
// only a member array's id comes before its items here.
TEST(DocumentTreeTest, Json2MatchesTheTextReading) {
  const std::string text = R"({"a":[1,{"b":2},3],"c":[4,5],"d":{"e":[[6]]}})";
  auto from_text = parse_json_node_text(text, true);
  ASSERT_TRUE(from_text.has_value());
  auto document = read_json_document(text);
  ASSERT_TRUE(document.has_value());
  JsonAdapter built = build_json_tree_from_value(std::move(*document), true);
  ASSERT_EQ(built.tree().size(), from_text->tree().size());
  // Nodes are paired by pointer, not by id, because the two builds number a member array and its
  // items differently. These six pointers name every node: c holds just scalars and is a property
  // of the root.
  for (std::string_view pointer : {"", "/a", "/a/1", "/d", "/d/e", "/d/e/0"}) {
    auto x = resolve_json_pointer(from_text->tree(), pointer);
    auto y = resolve_json_pointer(built.tree(), pointer);
    ASSERT_TRUE(x && y) << pointer;
    EXPECT_EQ(from_text->properties(*x).size(), built.properties(*y).size()) << pointer;
    EXPECT_EQ(from_text->metadata(*x, "length")->as_int(), built.metadata(*y, "length")->as_int()) << pointer;
    EXPECT_EQ(from_text->traits(*x), built.traits(*y)) << pointer;
  }
  EXPECT_EQ(built.property(0, "c")->as_list().size(), 2u);
  auto a = resolve_json_pointer(built.tree(), "/a");
  auto inner = resolve_json_pointer(built.tree(), "/a/1");
  // The array comes before its object here, while the text reader gives the object the lower id.
  // The two properties of /a are the scalars 1 and 3, at positions 0 and 2.
  EXPECT_LT(*a, *inner);
  EXPECT_EQ(built.properties(*a).size(), 2u);
}

}  // namespace
}  // namespace nilvo
