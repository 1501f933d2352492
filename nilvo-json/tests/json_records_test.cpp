// The compact records against the document model: the same text read by the strict
// reader and by the document model (then built into a tree) must answer alike, node by
// node, in both readings; numbers read in place must be the nearest doubles; long texts,
// views of the children and duplicate names keep their answers. The tight loop that reads
// json is held to the reader by steps: same records, same messages and positions.

#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-json/src/tree/tree_builder.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

std::string value_form(const std::optional<Value>& v) {
  if (!v) return "none";
  std::string tag = std::to_string(static_cast<int>(v->tag())) + ":";
  if (v->is(ValueTag::Float)) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v->as_float());
    return tag + text + (std::signbit(v->as_float()) ? " negative" : "");
  }
  if (v->is(ValueTag::List)) {
    std::string out = tag + "[";
    for (const Value& item : v->as_list()) out += value_form(item) + ",";
    return out + "]";
  }
  return tag + value_to_json(*v);
}

// Every answer of one node, with its children's names and what it says of them.
std::string node_answers(const JsonAdapter& a, NodeId node) {
  std::string out = a.name(node).value_or("-") + " path=" + json_node_path(a.tree(), node);
  for (const std::string& trait : a.traits(node)) out += " " + trait;
  out += " value=" + value_form(a.default_value(node)) + " length=" + value_form(a.metadata(node, "length"));
  out += " ref=" + a.reference_property(node).value_or("-");
  out += " own=" + value_form(a.tree().value(node));
  for (const Field& field : a.properties(node)) out += " [" + field.name + "=" + value_form(field.value) + "]";
  for (NodeId child : a.children(node)) {
    const std::string name = a.name(child).value_or("-");
    out += " {" + name + ":" + value_form(a.property(node, name)) + "}";
  }
  return out;
}

// Walks both trees from their roots in child order; the parents must lead back.
void expect_same_trees(const JsonAdapter& read, const JsonAdapter& built, bool same_ids, const std::string& what) {
  ASSERT_EQ(read.tree().size(), built.tree().size()) << what;
  std::vector<std::pair<NodeId, NodeId>> stack{{read.root(), built.root()}};
  std::size_t seen = 0;
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    ++seen;
    ASSERT_EQ(node_answers(read, x), node_answers(built, y)) << what;
    if (same_ids) EXPECT_EQ(x, y) << what;
    const std::vector<NodeId> xs = read.children(x);
    const std::vector<NodeId> ys = built.children(y);
    ASSERT_EQ(xs.size(), ys.size()) << what;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      EXPECT_EQ(read.parent(xs[i]), x) << what;
      EXPECT_EQ(built.parent(ys[i]), y) << what;
      stack.emplace_back(xs[i], ys[i]);
    }
  }
  EXPECT_EQ(seen, read.tree().size()) << what;  // every node reached once from the root
}

std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += i % 3 == 0 ? "{\"k\":" : i % 3 == 1 ? "[1," : "[";
  text += "\"bottom\"";
  for (int i = depth - 1; i >= 0; --i) text += i % 3 == 0 ? "}" : "]";
  return text;
}

// Scalars after nested and empty containers, over more ids than one word of the
// container bits holds, so a scalar's parent is found past other containers' subtrees.
std::string wide_array() {
  std::string text = "[";
  for (int i = 0; i < 300; ++i) {
    if (i > 0) text += ",";
    text += i % 7 == 0 ? R"([[1,[]],{"a":[2,{}],"b":3},4])" : i % 5 == 0 ? "{}" : std::to_string(i);
  }
  return text + "]";
}

// Texts both readings take the same way. Left out: repeated names (the document model
// keeps the last) and "-0" (the document model's integer zero, the reader's negative real).
const std::vector<std::string>& documents() {
  static const std::vector<std::string> texts = {
      "null",
      "\"just a text\"",
      "[]",
      "{}",
      "[[], {}, [[]], [{}], {\"a\": []}, {\"a\": {}}]",
      R"({"a":[1,{"b":2},3],"c":[4,5],"d":{"e":[[6]]},"f":[[1],[2,{"g":[]}]],"h":[]})",
      R"([[1,2],[3,[4,[5,{"x":[6]}]]],{"y":[7,[8]]}])",
      R"({"s":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","k\u00e9y":"\u6771\u4eac","":"","a/b":"~","$ref":"#/s"})",
      "{\"raw\": \"caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\", \"long\": \"" + std::string(300, 'x') +
          "\\n" + std::string(40, 'y') + "\"}",
      R"([0, 1, -1, 42, 9223372036854775807, -9223372036854775808, 9223372036854775808, 18446744073709551615,
          18446744073709551616, -9223372036854775809, 123456789012345678901234567890, 999999999999999999,
          -999999999999999999, 1000000000000000000, 12345678, 123456789, 1234567890123456789])",
      R"([0.0, -0.0, 1.5, -2.5E+3, 1e2, 1E-2, 0.1, 0.30000000000000004, 1e23, 8.98846567431158e307,
          1.7976931348623157e308, 2.2250738585072014e-308, 2.2250738585072011e-308, 4.9406564584124654e-324,
          1e-400, -1e-400, 0.000000000000000000000000000000000000000000000000000000000000000000000000000001e-300,
          -110.693233113729249, 45.386273900233583, 123456789012345678e-5, 9007199254740993.0,
          1.00000000000000011102230246251565404236316680908203125, 1e0000000000000000022, 7e-10, 1.5e+10])",
      "[true, false, null, \"t\", {\"n\": null, \"b\": [true, false]}]",
      "{\"a\": {\"$ref\": \"#/b\"}, \"b\": {\"c\": [1, 2]}, \"r\": [{\"$ref\": \"other.json#/x\"}]}",
      " \t\r\n{ \"a\" : [ 1 ,\n 2 ] ,\r\n \"b\" :\t{ } }\n ",
      nested(60),
      nested(126),
      wide_array(),
      "{\"w\": " + wide_array() + ", \"after\": [" + wide_array() + ", 5], \"last\": 6}",
  };
  return texts;
}

TEST(JsonRecordsTest, ReaderAndDocumentModelAgreeNodeByNode) {
  for (const std::string& text : documents()) {
    for (bool json2 : {false, true}) {
      auto read = parse_json_node_text(text, json2);
      ASSERT_TRUE(read.has_value()) << text << ": " << read.error().text();
      auto document = read_json_document(text);
      ASSERT_TRUE(document.has_value()) << text;
      JsonAdapter built = build_json_tree_from_value(std::move(*document), json2);
      // In json2 a member's array is made after its first container item when read from text.
      expect_same_trees(*read, built, !json2, (json2 ? "json2: " : "json: ") + text.substr(0, 80));
    }
  }
}

// Random trees of every shape (deep and wide, empty containers, runs of scalars past
// the 64 ids of one container word): every node's parent and path, as found walking up,
// against the ones known walking down from the root.
// `budget` bounds the nodes of one tree.
std::string random_json(std::mt19937& rng, int depth, int& budget) {
  const int pick = static_cast<int>(rng() % 10);
  if (--budget < 0 || depth > 6 || pick < 4) return pick % 2 == 0 ? std::to_string(rng() % 100) : "\"s\"";
  const bool object = pick < 7;
  const std::size_t count = rng() % 4 == 0 ? rng() % 90 : rng() % 5;
  std::string text(1, object ? '{' : '[');
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    if (object) text += "\"k" + std::to_string(i) + "\":";
    text += random_json(rng, depth + 1, budget);
  }
  return text + (object ? '}' : ']');
}

TEST(JsonRecordsTest, ParentsAndPathsOfRandomTreesMatchTheWalkDown) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 300; ++round) {
    int budget = 400;
    const std::string first = random_json(rng, 0, budget);
    const std::string text = "[" + first + "," + random_json(rng, 0, budget) + "]";
    for (bool json2 : {false, true}) {
      auto read = parse_json_node_text(text, json2);
      ASSERT_TRUE(read.has_value()) << text;
      const JsonAdapter& a = *read;
      std::vector<std::pair<NodeId, std::string>> stack{{a.root(), ""}};
      std::size_t seen = 0;
      while (!stack.empty()) {
        auto [node, path] = stack.back();
        stack.pop_back();
        ++seen;
        ASSERT_EQ(json_node_path(a.tree(), node), path.empty() ? "/" : path) << text;
        for (NodeId child : a.children(node)) {
          ASSERT_EQ(a.parent(child), node) << text;
          stack.emplace_back(child, path + "/" + a.name(child).value_or("?"));
        }
      }
      EXPECT_EQ(seen, a.tree().size()) << text;
    }
  }
}

// JSON lines: each line's value is an item of the root, whatever lines came before it.
TEST(JsonRecordsTest, ParentsOfJsonLinesLeadBackToTheRoot) {
  const std::string text = "[[1,[]],{\"a\":{}}]\n7\n\"t\"\n{\"b\":[[]]}\n" + wide_array() + "\nnull\n";
  for (bool json2 : {false, true}) {
    auto lines = parse_json_lines(text, json2);
    ASSERT_TRUE(lines.has_value()) << lines.error().text();
    const JsonAdapter& a = *lines;
    EXPECT_EQ(a.parent(a.root()), std::nullopt);
    std::vector<NodeId> stack{a.root()};
    std::size_t seen = 0;
    while (!stack.empty()) {
      const NodeId node = stack.back();
      stack.pop_back();
      ++seen;
      for (NodeId child : a.children(node)) {
        EXPECT_EQ(a.parent(child), node) << json2 << " " << json_node_path(a.tree(), child);
        stack.push_back(child);
      }
    }
    EXPECT_EQ(seen, a.tree().size());
    if (!json2) {
      EXPECT_EQ(a.children(a.root()).size(), 6u);
      EXPECT_EQ(json_node_path(a.tree(), a.children(a.root())[5]), "/5");
    }
  }
}

// The tree's own label answers against the interface's defaults, which read each
// label's text: every node, and ids never issued.
// The descendants named `name`, with their depths, in pre-order, as the
// engine's walk finds them through the default name test.
std::vector<DepthPair> walked_json_descendants(const JsonAdapter& a, NodeId node, std::string_view name) {
  std::vector<DepthPair> walked;
  std::vector<DepthPair> stack;
  const std::vector<NodeId> first = a.children(node);
  for (auto it = first.rbegin(); it != first.rend(); ++it) stack.push_back(DepthPair{*it, 1});
  while (!stack.empty()) {
    const DepthPair at = stack.back();
    stack.pop_back();
    if (a.Adapter::name_is(at.node, name)) walked.push_back(at);
    const std::vector<NodeId> below = a.children(at.node);
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(DepthPair{*it, at.depth + 1});
  }
  return walked;
}

// A member's value found by comparing label texts: a scalar, a list of
// scalars, nothing for an object or a list holding a container.
std::optional<Value> property_by_text(const JsonAdapter& a, NodeId node, std::string_view name) {
  const JsonTree& t = a.tree();
  if (!t.contains(node) || t.kind(node) != JsonNodeKind::object) return std::nullopt;
  if (t.json2) {
    for (const JsonPair& pair : t.pairs_of(node))
      if (t.names.names[pair.key] == name) return t.pair_value(pair);
    return std::nullopt;
  }
  for (NodeId child : a.children(node)) {
    if (!a.Adapter::name_is(child, name)) continue;
    const JsonNodeKind kind = t.kind(child);
    if (kind == JsonNodeKind::object) return std::nullopt;
    if (kind != JsonNodeKind::array) return t.value(child);
    List items;
    for (NodeId item : a.children(child)) {
      const JsonNodeKind k = t.kind(item);
      if (k == JsonNodeKind::object || k == JsonNodeKind::array) return std::nullopt;
      items.push_back(t.value(item));
    }
    return list_value(std::move(items));
  }
  return std::nullopt;
}

std::string shown_property(const std::optional<Value>& value) {
  return value ? "=" + display_text(*value) : std::string("none");
}

TEST(JsonRecordsTest, LabelShortcutsAnswerAsTheDefaults) {
  std::vector<std::string> texts = documents();
  texts.push_back(R"({"0":[10,{"00":1},[11]],"00":{"-1":[{"":2}]},"":[[],[[]]],"-1":3,"0":{"0":[4]}})");
  texts.push_back("{\"k\u00e9y\":[{\"\u6771\u4eac\":1},{\"\u6771\u4eac\":[2]}],\"\xC3\xA9\":{}}");
  texts.push_back("[" + std::string(12, '[') + std::string(12, ']') + ",1,{\"a\":[]},\"t\",[],{},[0],2,[]]");
  const std::string_view names[] = {"",         "0",          "00",   "-1",         "1",
                                    "2",        "3",          "10",   "11",         "a",
                                    "k",        "x",          "$ref", "k\xC3\xA9y", "\xE6\x9D\xB1\xE4\xBA\xAC",
                                    "\xC3\xA9", "4294967296", "+1",   " 1",         "1 "};
  const std::string_view words[] = {"object", "array", "string", "number", "boolean", "null",
                                    "scalar", "",      "Object", "list",   "0"};
  // The appending form keeps what the list held and adds the default's answer.
  const auto named_into = [](const JsonAdapter& a, NodeId node, std::string_view name) {
    std::vector<NodeId> out{NodeId{7}};
    a.children_named_into(node, name, out);
    return out;
  };
  const auto default_after_seven = [](const JsonAdapter& a, NodeId node, std::string_view name) {
    std::vector<NodeId> out{NodeId{7}};
    const std::vector<NodeId> named = a.Adapter::children_named(node, name);
    out.insert(out.end(), named.begin(), named.end());
    return out;
  };
  const auto check = [&](const JsonAdapter& a, const std::string& what) {
    const NodeId size = a.tree().size();
    for (NodeId node : {size, size + 1, NodeId{1} << 40, ~NodeId{0}}) {
      std::string appended = "x/";
      EXPECT_FALSE(a.name_into(node, appended)) << what << " stale " << node;
      EXPECT_EQ(appended, "x/") << what << " stale " << node;
      for (std::string_view name : names) {
        EXPECT_EQ(a.name_is(node, name), a.Adapter::name_is(node, name)) << what << " stale " << node;
        EXPECT_EQ(a.children_named(node, name), a.Adapter::children_named(node, name)) << what << " stale " << node;
        EXPECT_EQ(named_into(a, node, name), default_after_seven(a, node, name)) << what << " stale " << node;
      }
      for (std::string_view word : words) EXPECT_EQ(a.has_trait(node, word), a.Adapter::has_trait(node, word)) << what;
      ChildStep named;
      named.name = "a";
      named.descendant = true;
      const std::optional<StepAnswer> stale = a.step_fast_path(node, named);
      ASSERT_TRUE(stale.has_value()) << what;
      EXPECT_TRUE(stale->hits.empty()) << what;
    }
    for (NodeId node = 0; node < size; ++node) {
      for (std::string_view name : names) {
        EXPECT_EQ(a.name_is(node, name), a.Adapter::name_is(node, name)) << what << " node " << node << " " << name;
        EXPECT_EQ(a.children_named(node, name), a.Adapter::children_named(node, name))
            << what << " node " << node << " " << name;
        EXPECT_EQ(named_into(a, node, name), default_after_seven(a, node, name))
            << what << " node " << node << " " << name;
      }
      for (std::string_view name : names) {
        EXPECT_EQ(shown_property(a.property(node, name)), shown_property(property_by_text(a, node, name)))
            << what << " node " << node << " ::" << name;
      }
      // A named descendant step: the scan of the records finds what the walk does.
      for (std::string_view name : names) {
        ChildStep step;
        step.name = std::string(name);
        step.descendant = true;
        step.predicates.resize(1);
        const std::optional<StepAnswer> answer = a.step_fast_path(node, step);
        ASSERT_TRUE(answer.has_value()) << what << " node " << node << " //" << name;
        EXPECT_EQ(answer->hits, walked_json_descendants(a, node, name)) << what << " node " << node << " //" << name;
        EXPECT_EQ(answer->applied, std::vector<bool>{false}) << what;
      }
      // Each label is found by its own text.
      if (const auto label = a.name(node)) EXPECT_TRUE(a.name_is(node, *label)) << what << " node " << node;
      // The appending form adds the label after what the text held, or nothing.
      const auto label = a.name(node);
      std::string appended = "x/";
      EXPECT_EQ(a.name_into(node, appended), label.has_value()) << what << " node " << node;
      EXPECT_EQ(appended, "x/" + label.value_or("")) << what << " node " << node;
      for (std::string_view word : words)
        EXPECT_EQ(a.has_trait(node, word), a.Adapter::has_trait(node, word)) << what << " node " << node << " " << word;
    }
  };
  for (const std::string& text : texts) {
    for (bool json2 : {false, true}) {
      const std::string what = (json2 ? "json2: " : "json: ") + text.substr(0, 60);
      auto read = parse_json_node_text(text, json2);
      ASSERT_TRUE(read.has_value()) << what;
      check(*read, what);
      auto document = read_json_document(text);
      ASSERT_TRUE(document.has_value()) << what;
      check(build_json_tree_from_value(std::move(*document), json2), "built " + what);
    }
  }
  for (bool json2 : {false, true}) {
    auto lines = parse_json_lines("{\"0\":1}\n[2,[3]]\n\"x\"\n{\"a\":{\"b\":[]}}\n", json2);
    ASSERT_TRUE(lines.has_value());
    check(*lines, json2 ? "json2 lines" : "json lines");
  }
}

// A json item's label is its place among its array's items, found by a guess
// from its id and then by halves: arrays of items of one size, of growing sizes
// and of mixed ones, against a scan of the parent's children. (A json2 item
// keeps its index in its record, scalars counted, so it needs no search.)
TEST(JsonRecordsTest, ItemLabelsAreTheirPlaces) {
  std::string even = "[", growing = "[", mixed = "[";
  for (int i = 0; i < 40; ++i) {
    const std::string sep = i ? "," : "";
    even += sep + "[1,2,3]";
    std::string zeros;
    for (int z = 0; z < i; ++z) zeros += z ? ",0" : "0";
    growing += sep + "[" + zeros + "]";
    mixed += sep + (i % 7 == 0 ? "{\"a\":[[1],[2,[3,[4]]]]}" : i % 3 == 0 ? "[[],[[]]]" : std::to_string(i));
  }
  for (const std::string& text : {even + "]", growing + "]", mixed + "]", std::string("[[5,6,7,8,9,10,11,12,13,14]]")}) {
    auto read = parse_json_node_text(text, false);
    ASSERT_TRUE(read.has_value()) << text.substr(0, 60) << ": " << read.error().text();
    std::size_t checked = 0;
    for (NodeId node = 0; node < read->tree().size(); ++node) {
      const auto parent = read->parent(node);
      if (!parent || read->tree().kind(*parent) != JsonNodeKind::array) continue;
      const std::vector<NodeId> siblings = read->children(*parent);
      const auto place = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
      EXPECT_EQ(read->name(node), std::to_string(place)) << text.substr(0, 60) << " node " << node;
      ++checked;
    }
    EXPECT_GT(checked, 8u) << text.substr(0, 60);
  }
}

// Asking the tree to bring nodes near changes nothing and reads nothing out
// of bounds, whatever it is given; a walk over frontiers long enough to ask
// it answers as built.
TEST(JsonRecordsTest, WarmingAheadChangesNoAnswer) {
  std::string text = "{\"items\": [";
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    if (i) text += ", ";
    text += "{\"id\": " + std::to_string(i) + ", \"pad\": [[1, 2], {\"x\": [3, 4, 5]}, [6, 7, 8, 9]], \"p\": [";
    for (int j = 0; j < 3; ++j) {
      if (j) text += ", ";
      const int a = (i * 7 + j * 3) % 10;
      text += "{\"a\": " + std::to_string(a) + ", \"b\": \"" + std::to_string(i) + "." + std::to_string(j) + "\"}";
      if (a > 5) expected.push_back(std::to_string(i) + "." + std::to_string(j));
    }
    text += "]}";
  }
  text += "]}";
  for (bool json2 : {false, true}) {
    auto read = parse_json_node_text(text, json2);
    ASSERT_TRUE(read.has_value());
    const JsonAdapter& a = *read;
    const NodeId size = a.tree().size();
    std::vector<NodeId> every;
    for (NodeId node = 0; node < size + 3; ++node) every.push_back(node);
    every.push_back(~NodeId{0});
    for (std::size_t at = 0; at < every.size(); ++at) {
      a.warm(std::span<const NodeId>(every).subspan(at, std::min<std::size_t>(8, every.size() - at)));
    }
    std::vector<NodeId> backwards(every.rbegin(), every.rend());
    for (std::size_t at = 0; at + 8 <= backwards.size(); at += 5) a.warm(std::span<const NodeId>(backwards).subspan(at, 8));
    a.warm({});

    const RunSettings settings;
    auto prepared = parse_query_for_source("/items/*/p/*[::a > 5]::b", {}, a, settings);
    ASSERT_TRUE(prepared.has_value());
    auto outcome = execute_query_on_source(*prepared, a, settings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    const auto* rows = std::get_if<ValueRows>(&outcome->rows);
    ASSERT_NE(rows, nullptr);
    std::vector<std::string> got;
    for (const Value& v : rows->values) got.push_back(v.as_text());
    EXPECT_EQ(got, expected) << (json2 ? "json2" : "json");
  }
}

TEST(JsonRecordsTest, ChildViewsAreTheChildrenAndLeadBack) {
  for (bool json2 : {false, true}) {
    auto got = parse_json_node_text(R"({"a":[1,{"b":[2,3]},[4]],"c":{"d":{}}})", json2);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->is_tree());
    for (NodeId node = 0; node < got->tree().size(); ++node) {
      std::vector<NodeId> scratch;
      const std::span<const NodeId> view = got->children_view(node, scratch);
      EXPECT_EQ(std::vector<NodeId>(view.begin(), view.end()), got->children(node)) << node;
      for (NodeId child : view) EXPECT_EQ(got->parent(child), node);
    }
    std::vector<NodeId> scratch;
    for (NodeId stale : {NodeId{got->tree().size()}, NodeId{1} << 40, ~NodeId{0}})
      EXPECT_TRUE(got->children_view(stale, scratch).empty());
  }
}

// A frontier's children in one call are each node's children in turn, named
// or all, in both readings: members, indexes, absent names and stale ids, in
// order and backwards, over more nodes than the warming threshold, with member
// names kept in 16 bits and, past 65,536 names, in 32; runs and repeated
// names longer than the batch the ends are gathered in. The same for the
// named children of every child, taken in one pass.
TEST(JsonRecordsTest, ChildrenOfEachAreEveryNodesChildrenInTurn) {
  std::string text =
      "{\"a\": [1, {\"b\": [2, 3], \"a\": 4, \"a\": {}}, [4, [5]]], \"c\": {\"d\": {}, \"0\": 6}, \"e\": {";
  for (int i = 0; i < 300; ++i) text += std::string(i ? ", " : "") + "\"a\": " + std::to_string(i);
  text += "}, \"b\": [";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    text += std::string(i ? ", " : "") + "{\"a\": " + n + ", \"b\": [" + n + "]}";
  }
  text += "]}";
  std::string wide = "{\"w\": {";
  for (int i = 0; i < 70000; ++i) wide += (i ? ", \"n" : "\"n") + std::to_string(i) + "\": 0";
  wide += "}, \"x\": " + text + "}";
  for (const auto& [json2, document] : {std::pair{false, &text}, std::pair{true, &text}, std::pair{false, &wide}}) {
    auto got = parse_json_node_text(*document, json2);
    ASSERT_TRUE(got.has_value());
    const JsonAdapter& a = *got;
    EXPECT_EQ(a.tree().wide_labels, json2);
    // Names used once take no code: the wide object's are all far.
    if (!json2) EXPECT_EQ(a.tree().far_labels.size() >= 70000, document == &wide);
    std::vector<NodeId> nodes;
    for (NodeId node = 0; node < a.tree().size() + 2; ++node) nodes.push_back(node);
    nodes.push_back(NodeId{1} << 40);
    std::vector<NodeId> backwards(nodes.rbegin(), nodes.rend());
    for (const std::vector<NodeId>* order : {&nodes, &backwards}) {
      for (const char* name : {"a", "b", "d", "0", "1", "2", "zz", "", "01", "n69999"}) {
        // Each child whose label text is the name, off the labels' texts.
        std::vector<NodeId> expected{7};
        for (NodeId node : *order) {
          for (NodeId child : a.children(node))
            if (a.name(child) == std::optional<std::string>(name)) expected.push_back(child);
        }
        std::vector<NodeId> named{7};
        for (NodeId node : *order) a.children_named_into(node, name, named);
        EXPECT_EQ(named, expected) << name << (json2 ? " json2" : " json");
        std::vector<NodeId> each{7};
        ASSERT_TRUE(a.children_of_each(*order, std::string_view(name), each));
        EXPECT_EQ(each, expected) << name << (json2 ? " json2" : " json");
        // Two hops in one pass: the named children of every child, as the
        // two calls give them; json2 leaves them to the two calls.
        std::vector<NodeId> middle;
        ASSERT_TRUE(a.children_of_each(*order, std::nullopt, middle));
        std::vector<NodeId> two{7};
        ASSERT_TRUE(a.children_of_each(middle, std::string_view(name), two));
        std::vector<NodeId> paired{7};
        EXPECT_EQ(a.named_grandchildren_of_each(*order, name, paired), !json2);
        EXPECT_EQ(paired, json2 ? std::vector<NodeId>{7} : two) << name;
      }
      std::vector<NodeId> expected;
      for (NodeId node : *order) {
        std::vector<NodeId> scratch;
        const std::span<const NodeId> view = a.children_view(node, scratch);
        expected.insert(expected.end(), view.begin(), view.end());
      }
      std::vector<NodeId> each;
      ASSERT_TRUE(a.children_of_each(*order, std::nullopt, each));
      EXPECT_EQ(each, expected) << (json2 ? "json2" : "json");
    }
  }
}

// With its parent given, a node's name is the one it has alone; a node given
// a parent that does not hold it still gets its own.
TEST(JsonRecordsTest, NamesUnderTheParentAreTheNodesOwn) {
  for (bool json2 : {false, true}) {
    auto got = parse_json_node_text(R"({"a":[1,{"b":[2,3,[4]]},[5]],"c":{"d":[6]}})", json2);
    ASSERT_TRUE(got.has_value());
    const JsonAdapter& a = *got;
    for (NodeId node = 0; node < a.tree().size() + 1; ++node) {
      std::string alone = "<";
      const bool named = a.name_into(node, alone);
      for (const std::optional<NodeId> parent : {a.parent(node), std::optional<NodeId>(0), std::optional<NodeId>(3),
                                                 std::optional<NodeId>(NodeId{1} << 40)}) {
        if (!parent) continue;
        std::string under = "<";
        EXPECT_EQ(a.name_under_into(node, *parent, under), named) << node;
        EXPECT_EQ(under, alone) << node << " under " << *parent;
      }
    }
  }
}

// The writer of many locators goes down from the ancestors it holds (`child_toward`)
// where json numbers subtrees as ranges, and climbs in json2: both give the texts
// the climb alone gives, in document order, backwards and shuffled with repeats
// and ids never issued. Each json node is reached from the root by steps down,
// each step to its ancestor at that depth, with the range its subtree takes.
TEST(JsonRecordsTest, LocatorsGoingDownAreTheClimbsInEveryOrder) {
  std::vector<std::string> texts = documents();
  std::string records = "[";
  for (int i = 0; i < 300; ++i) records += std::string(i ? "," : "") + R"({"a":)" + std::to_string(i) + R"(,"b":[]})";
  texts.push_back(records + "]");
  texts.push_back(R"({"a/b":[[1,2],[3,4]],"~0":{"":[[],[{"~1":[5]}]]},"\u00e9\"q":[1,"x",{"t":[]},[[6]]]})");
  std::mt19937 rng(20261229);
  for (int round = 0; round < 40; ++round) {
    int budget = 400;
    texts.push_back(random_json(rng, 0, budget));
  }
  constexpr NodeId unbounded = std::numeric_limits<NodeId>::max();
  const auto check = [&rng](const JsonAdapter& a, bool json2, const std::string& text) {
    const NodeId size = a.tree().size();
    std::vector<NodeId> order(size);
    for (NodeId node = 0; node < size; ++node) order[node] = node;
    std::vector<NodeId> backwards(order.rbegin(), order.rend());
    std::vector<NodeId> shuffled = order;
    for (NodeId extra : {NodeId{0}, size / 2, size - 1, size, size + 7}) shuffled.push_back(extra);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const auto* nodes : {&order, &backwards, &shuffled}) {
      for (NamePathRoot root : {NamePathRoot::named, NamePathRoot::unnamed}) {
        NodePathWriter down(a, root);
        NodePathWriter up(a, root, PathRoad::climb);
        for (NodeId node : *nodes) {
          const std::string climbed(up.path(node));
          ASSERT_EQ(down.path(node), climbed) << text.substr(0, 80) << " node " << node;
          ASSERT_EQ(climbed, node_path_text(a, node, root)) << text.substr(0, 80) << " node " << node;
        }
      }
    }
    for (NodeId node = 1; node < size; ++node) {
      std::vector<NodeId> above;  // the node's ancestors, the root first
      for (std::optional<NodeId> at = a.parent(node); at; at = a.parent(*at)) above.insert(above.begin(), *at);
      NodeId at = a.root();
      NodeId end = unbounded;
      for (std::size_t depth = 1; at != node; ++depth) {
        const std::optional<ChildRange> step = a.child_toward(at, end, node, 0);
        if (json2) {
          EXPECT_FALSE(step.has_value());
          break;
        }
        ASSERT_TRUE(step.has_value()) << text.substr(0, 80) << " node " << node;
        ASSERT_EQ(step->child, depth < above.size() ? above[depth] : node) << text.substr(0, 80);
        ASSERT_EQ(a.children(at).at(step->place), step->child) << text.substr(0, 80);
        // A place to start from that is not past the child's changes nothing.
        for (std::uint64_t from : {std::uint64_t{1}, step->place / 2, step->place})
          if (from <= step->place) EXPECT_EQ(a.child_toward(at, end, node, from), step) << text.substr(0, 80);
        // The range is the child's subtree: its last id climbs to the child, the
        // next one (a later sibling's, or further up) does not.
        std::optional<NodeId> last = step->end - 1;
        while (last && *last > step->child) last = a.parent(*last);
        ASSERT_EQ(last, step->child) << text.substr(0, 80) << " node " << node;
        EXPECT_TRUE(step->end == size || a.parent(step->end) <= at) << text.substr(0, 80);
        at = step->child;
        end = step->end;
      }
    }
    // Nothing is below a leaf or past the tree.
    EXPECT_FALSE(a.child_toward(a.root(), unbounded, size, 0).has_value());
    EXPECT_FALSE(a.child_toward(size, unbounded, size + 1, 0).has_value());
  };
  for (const std::string& text : texts) {
    for (bool json2 : {false, true}) {
      auto read = parse_json_node_text(text, json2);
      ASSERT_TRUE(read.has_value()) << text.substr(0, 80);
      check(*read, json2, text);
    }
  }
  // JSON lines, YAML and TOML build their trees in pre-order too.
  const std::string lines = "[[1,[]],{\"a\":{}}]\n7\n{\"b\":[[],{\"c\":[2,3]}]}\n" + texts[5] + "\n";
  const std::string yaml = "a:\n  - [1, [2, 3]]\n  - {b: {c: [4]}, d: 5}\n\"e/f\": [[], {}]\n";
  const std::string toml = "x = [1, [2, 3]]\n[t.u]\nv = [{w = 1}, {w = 2}]\n[[r]]\ns = 1\n[[r]]\ns = 2\n";
  for (bool json2 : {false, true}) {
    auto from_lines = parse_json_lines(lines, json2);
    auto from_yaml = parse_yaml_document(yaml, json2);
    auto from_toml = parse_toml_document(toml, json2);
    ASSERT_TRUE(from_lines && from_yaml && from_toml);
    check(*from_lines, json2, lines);
    check(*from_yaml, json2, yaml);
    check(*from_toml, json2, toml);
  }
}

// A name asked of one source in turn and then of another: each answers from
// its own names, whichever was asked last, a copy too, and from other threads.
TEST(JsonRecordsTest, NamedChildrenAnswerFromTheirOwnSourceInTurn) {
  auto first = parse_json_node_text(R"({"a":1,"b":{"a":2},"c":3})", false);
  auto second = parse_json_node_text(R"({"c":1,"a":2,"a":3})", false);
  auto third = parse_json_node_text(R"({"x":1})", false);
  ASSERT_TRUE(first && second && third);
  const JsonAdapter copy = *second;
  const auto named = [](const JsonAdapter& a, NodeId node, std::string_view name) {
    std::vector<NodeId> out;
    a.children_named_into(node, name, out);
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(named(*first, 0, "a"), std::vector<NodeId>{1});
    EXPECT_EQ(named(*first, 2, "a"), std::vector<NodeId>{3});
    EXPECT_EQ(named(*second, 0, "a"), (std::vector<NodeId>{2, 3}));
    EXPECT_TRUE(named(*third, 0, "a").empty());
    EXPECT_EQ(named(copy, 0, "a"), (std::vector<NodeId>{2, 3}));
    EXPECT_EQ(named(*first, 0, "a"), std::vector<NodeId>{1});
    EXPECT_EQ(named(*second, 0, "c"), std::vector<NodeId>{1});
    EXPECT_EQ(named(*first, 0, "c"), std::vector<NodeId>{4});
    EXPECT_TRUE(named(*third, 0, "c").empty());
    EXPECT_EQ(named(*third, 0, "x"), std::vector<NodeId>{1});
  }
  std::vector<NodeId> elsewhere;
  std::thread([&] { elsewhere = named(*second, 0, "a"); }).join();
  EXPECT_EQ(elsewhere, (std::vector<NodeId>{2, 3}));
  EXPECT_EQ(named(*first, 0, "a"), std::vector<NodeId>{1});
}

TEST(JsonRecordsTest, RepeatedNamesAreKeptInOrderInBothReadings) {
  const std::string text = R"({"a":1,"a":[2],"a":{"x":3},"a":"four"})";
  auto json = parse_json_node_text(text, false);
  ASSERT_TRUE(json.has_value());
  const std::vector<NodeId> kids = json->children(0);
  ASSERT_EQ(kids.size(), 4u);
  for (NodeId kid : kids) EXPECT_EQ(json->name(kid), "a");
  EXPECT_EQ(json->default_value(kids[0])->as_int(), 1);
  EXPECT_EQ(json->default_value(kids[3])->as_text(), "four");
  EXPECT_EQ(json->property(0, "a")->as_int(), 1);  // the first of them

  auto json2 = parse_json_node_text(text, true);
  ASSERT_TRUE(json2.has_value());
  const auto props = json2->properties(0);
  ASSERT_EQ(props.size(), 3u);  // the object is a node of its own
  EXPECT_EQ(props[0].value.as_int(), 1);
  EXPECT_EQ(value_form(props[1].value), "5:[2:2,]");
  EXPECT_EQ(props[2].value.as_text(), "four");
  EXPECT_EQ(json2->children(0).size(), 1u);
  EXPECT_EQ(json2->metadata(0, "length")->as_int(), 4);
}

TEST(JsonRecordsTest, TextsPastSixteenMebibytesKeepTheirBytes) {
  std::string body(std::size_t{1} << 24, 'a');
  body[12345] = 'b';
  const std::string text = "[\"x\",\"" + body + "\",\"" + body.substr(0, 100) + "\\u00e9\"]";
  for (bool json2 : {false, true}) {
    auto got = parse_json_node_text(text, json2);
    ASSERT_TRUE(got.has_value());
    const std::vector<Value> values = json2 ? got->default_value(0)->as_list() : std::vector<Value>{
        *got->default_value(1), *got->default_value(2), *got->default_value(3)};
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].as_text(), "x");
    EXPECT_TRUE(values[1].as_text() == body);
    EXPECT_EQ(values[2].as_text(), body.substr(0, 100) + "\xC3\xA9");
    if (!json2) EXPECT_EQ(got->metadata(2, "length")->as_int(), static_cast<std::int64_t>(body.size()));
  }
}

// The records of two trees, byte for byte (member labels only: the rest of that array is
// unused in json), or both errors' texts.
std::string records_of(const std::expected<JsonTree, JsonError>& got) {
  if (!got) return "error: " + got.error().text();
  const JsonTree& t = *got;
  std::string out = std::to_string(t.size()) + " nodes;";
  for (std::size_t i = 0; i < t.size(); ++i) {
    out += " " + std::to_string(t.parent(i).value_or(JsonTree::no_parent)) + "/" + std::to_string(t.payloads[i]) + "/" +
           std::to_string(t.tags[i]);
    if (json_tag_label(t.tags[i]) == JsonLabelKind::member) out += ":" + t.names.names[t.label_id(i)];
  }
  out += "; children";
  for (NodeId id : t.child_ids) out += " " + std::to_string(id);
  out += "; texts " + t.texts + "; long " + std::to_string(t.long_texts.size());
  if (!t.pairs.empty()) {
    out += "; pairs";
    for (std::size_t i = 0; i < t.pair_runs.size(); ++i) out += " " + std::to_string(t.pair_runs[i]);
    for (const JsonPair& pair : t.pairs)
      out += " " + std::to_string(pair.key) + "/" + std::to_string(static_cast<int>(pair.tag)) + "/" +
             std::to_string(pair.payload);
  }
  return out;
}

// Valid and broken texts for every rule and message of the json reading; each is also read
// shifted by blanks (so runs meet the 16-byte steps at every place) and cut short at every
// byte, and some have single bytes changed.
std::vector<std::string> reading_cases() {
  const std::string long_text(40, 'x');
  std::vector<std::string> bases = {
      "", " ", "null", "true", "false", "nul", "tru", "fals", "nulx", "trux", "falsy", "n", "x", "/", "\xEF\xBB\xBF" "1",
      "0", "-0", "-", "-x", "01", "-01", "00", "1.", "1.x", "1.e5", "1e", "1e+", "1e-x", "1E5", "1e-5", "1.5e+10",
      "123456789012345678", "1234567890123456789", "12345678901234567890", "-9223372036854775808",
      "-9223372036854775809", "18446744073709551616", "1e400", "-1e400", "1e-400", "-1e-400", "0.0000000001e-330",
      "1e0000000000000000022", "123456789012345678e-5", "0.30000000000000004", "-137.60336485266944",
      "[-137.60336485266944,53.21530543585441]", "[1,2.5,-3e2,0,-0]",
      "\"\"", "\"ab", "\"a\tb\"", "\"\\q\"", "\"\\", "\"\\u12x4\"", "\"\\u12", "\"\\ud800x\"", "\"\\ud800\"",
      "\"\\ud800\\\"", "\"\\ud800\\u0041\"", "\"\\udc00\"", "\"\\ud83d\\ude00\"", "\"\\u00e9\\u6771\\/\\b\\f\\n\\r\\t\\\"\\\\\"",
      "\"" + long_text + "\\n" + long_text + "\"", "\"" + long_text + "\x01" + long_text + "\"", "\"" + long_text,
      "\"" + long_text + "\\u00e9" + long_text + "\\", "\"caf\xC3\xA9 \xE6\x9D\xB1\"",
      "[]", "{}", "[", "{", "[1", "[1,", "[1,]", "[1 2]", "[1\n,2", "[,1]", "]", "}", "[1]]", "[1] x", "1 x",
      "{\"a\"", "{\"a\" 1}", "{\"a\":", "{\"a\":1", "{\"a\":1,", "{\"a\":1,}", "{\"a\":1 2}", "{1:2}", "{\"a\":1,2:3}",
      "{\"a\" : 1 , \"b\" : [ ] , \"c\" : { } }", "{\"k\\u00e9y\":1,\"k\\\"\":2,\"" + long_text + "\\t\":3,\"a\":{\"a\":[]}}",
      "{\"a\":1,\"a\":2}", "[[],[[]],{\"a\":[{}]},[{\"b\":[1,[2]]}]]", "{\"$ref\":\"#/a\",\"a\":[true,false,null]}",
      " \t\r\n[ 1 ,\n 2 ]\r\n ", "[\"" + long_text + "\",\"" + long_text + long_text + "\"]",
      std::string(127, '[') + std::string(127, ']'), std::string(128, '[') + std::string(128, ']'),
      std::string(127, '[') + "1" + std::string(127, ']'), "[" + std::string(126, '{') + "}",
      // Names of 7 to 17 bytes, alike in their first 8 or 16, near the end of the text.
      R"({"abcdefg":1,"abcdefgh":2,"abcdefghX":3,"abcdefghY":4,"abcdefghijklmnop":5,"abcdefghijklmnoq":6,)"
      R"("abcdefghijklmnopq":7,"abcdefghijklmno":8,"abcdefgh":9,"abcdefghijklmnop":10,"":11,"abcdefghijklmnoq":{}})",
  };
  std::vector<std::string> cases;
  for (const std::string& base : bases) {
    for (std::size_t pad = 0; pad < 17; ++pad) cases.push_back(std::string(pad, ' ') + base);
    cases.push_back("[" + base + "]");
    cases.push_back("{\"" + long_text + "\":" + base + "}");
    for (std::size_t cut = 0; cut < base.size(); ++cut) cases.push_back(base.substr(0, cut));
  }
  const std::string sample = R"({"id":1471765830320962,"text":"caf\u00e9 \ud83d\ude00 )" + long_text +
                             R"(","n":[-1.5e3,0.25,7],"t":true,"f":false,"z":null,"o":{"k\"":[]}})";
  // More distinct names than the name cache has slots, each twice; and names alike in their
  // first eight bytes, enough of them to share slots.
  std::string many = "{";
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 9000; ++i) many += (many.size() > 1 ? ",\"" : "\"") + std::to_string(i * 7919) + "\":" + std::to_string(i);
  cases.push_back(many + "}");
  std::string alike = "{";
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 600; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "abcdefgh%08d", i);
      alike += (alike.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":" + std::to_string(i);
    }
  cases.push_back(alike + "}");
  // Under 2 KiB the cache has its fewest slots, 64: more names than that, each twice.
  std::string small = "{";
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 100; ++i) small += (small.size() > 1 ? ",\"" : "\"") + std::to_string(i * 37) + "\":" + std::to_string(i % 10);
  cases.push_back(small + "}");
  for (std::size_t i = 0; i < sample.size(); ++i)
    for (char c : {'x', '"', '\\', ',', ']', '}', ':', '\x01', '0', '.', 'e', ' '}) {
      std::string changed = sample;
      changed[i] = c;
      cases.push_back(changed);
    }
  return cases;
}

// A container whose children are all leaves keeps no run (its children are the ids
// after it, its parent in its payload), nor one whose children are such containers of
// one size (they lie that size apart); any other keeps a run. All
// answer the same children and parents in every reader, including chains of single
// containers, whose runs and parent words outgrow the reader's room for ids.
TEST(JsonRecordsTest, ContainersWithAndWithoutRunsAnswerAlike) {
  const std::string chain = std::string(120, '[') + "1" + std::string(120, ']');
  std::string records = "[";
  for (int i = 0; i < 300; ++i) records += std::string(i ? "," : "") + R"({"a":)" + std::to_string(i) + R"(,"b":[]})";
  records += "]";
  std::string objects;
  for (int i = 0; i < 100; ++i) objects += R"({"a":)";
  objects += "{}" + std::string(100, '}');
  // Each text with the child ids of every node, in id order.
  const std::vector<std::pair<std::string, std::vector<std::vector<NodeId>>>> cases = {
      {"[]", {{}}},
      {"[1,2,3]", {{1, 2, 3}, {}, {}, {}}},
      {R"({"a":[],"b":{},"c":"t"})", {{1, 2, 3}, {}, {}, {}}},
      {"[[1],2]", {{1, 3}, {2}, {}, {}}},
      {"[1,[2,[]],[3]]", {{1, 2, 5}, {}, {3, 4}, {}, {}, {6}, {}}},
      {R"({"x":{"y":{"z":[]}},"w":0})", {{1, 4}, {2}, {3}, {}, {}}},
      // Like records lie their size apart; unlike ones, or records holding records, keep runs.
      {"[[1,2],[3,4],[5,6]]", {{1, 4, 7}, {2, 3}, {}, {}, {5, 6}, {}, {}, {8, 9}, {}, {}}},
      {R"({"p":{"x":1},"q":{"y":2}})", {{1, 3}, {2}, {}, {4}, {}}},
      {R"([{"a":1},{"a":2,"b":3}])", {{1, 3}, {2}, {}, {4, 5}, {}, {}}},
      {"[[[1]],[[2]]]", {{1, 4}, {2}, {3}, {}, {5}, {6}, {}}},
      {"[[1],[],[2]]", {{1, 3, 4}, {2}, {}, {}, {5}, {}}},
  };
  const auto check = [](const JsonAdapter& a, const std::vector<std::vector<NodeId>>* want, const std::string& what) {
    const JsonTree& t = a.tree();
    if (want != nullptr) ASSERT_EQ(t.size(), want->size()) << what;
    for (NodeId node = 0; node < t.size(); ++node) {
      const std::vector<NodeId> children = a.children(node);
      if (want != nullptr) EXPECT_EQ(children, (*want)[node]) << what << " node " << node;
      for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(a.parent(children[i]), node) << what << " node " << node;
        if (t.kind(node) == JsonNodeKind::array) EXPECT_EQ(a.name(children[i]), std::to_string(i)) << what;
      }
    }
    EXPECT_EQ(a.parent(t.root), std::nullopt) << what;
  };
  std::vector<std::pair<std::string, const std::vector<std::vector<NodeId>>*>> texts;
  for (const auto& [text, want] : cases) texts.emplace_back(text, &want);
  texts.emplace_back(chain, nullptr);
  texts.emplace_back(records, nullptr);
  texts.emplace_back(objects, nullptr);
  for (const auto& [text, want] : texts) {
    const std::string what = text.substr(0, 40);
    ASSERT_EQ(records_of(parse_json_tree_text(text, false)), records_of(parse_json_tree_text_by_steps(text, false)))
        << what;
    auto read = parse_json_node_text(text, false);
    ASSERT_TRUE(read.has_value()) << what;
    check(*read, want, what);
    auto document = read_json_document(text);
    ASSERT_TRUE(document.has_value()) << what;
    check(build_json_tree_from_value(std::move(*document), false), want, "built " + what);
    // As lines: each value joins the root's items.
    auto lines = parse_json_lines(text + "\n" + text + "\n", false);
    ASSERT_TRUE(lines.has_value()) << what;
    check(*lines, nullptr, "lines " + what);
  }
  // Arrays of like records keep no runs at all.
  for (const std::string& text : {records, std::string("[[1,2],[3,4],[5,6]]")}) {
    auto like = parse_json_node_text(text, false);
    ASSERT_TRUE(like.has_value());
    EXPECT_TRUE(like->tree().child_ids.empty()) << text.substr(0, 40);
  }
  // The chain's one number is 120 levels down, item 0 of each.
  auto deep = parse_json_node_text(chain, false);
  ASSERT_TRUE(deep.has_value());
  std::string path;
  for (int i = 0; i < 120; ++i) path += "/0";
  EXPECT_EQ(json_node_path(deep->tree(), 120), path);
  EXPECT_EQ(deep->tree().value(120).as_int(), 1);
}

// A name takes a label code when it labels a second member, the first then taking it
// too; names used once, and every name once the codes run out, are labelled through the
// far labels. Both kinds answer the same names, look-ups and passes in every reader.
TEST(JsonRecordsTest, LabelCodesGoToNamesUsedAgain) {
  constexpr int count = 70000;  // past the codes there are
  std::string x = "{", y = "{";
  for (int i = 0; i < count; ++i) {
    const std::string key = (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":";
    x += key + "0";
    y += key + "1";
  }
  const std::string text = R"({"x":)" + x + R"(},"y":)" + y + R"(},"z":{"k5":2,"k69998":3,"once":4}})";
  ASSERT_EQ(records_of(parse_json_tree_text(text, false)), records_of(parse_json_tree_text_by_steps(text, false)));
  auto document = read_json_document(text);
  ASSERT_TRUE(document.has_value());
  for (int reading = 0; reading < 2; ++reading) {
    std::optional<JsonAdapter> read;
    if (reading == 1) {
      read.emplace(build_json_tree_from_value(std::move(*document), false));
    } else {
      read.emplace(*parse_json_node_text(text, false));
    }
    const JsonAdapter& a = *read;
    const NodeId xs = a.children_named(a.root(), "x").at(0), ys = a.children_named(a.root(), "y").at(0),
                 zs = a.children_named(a.root(), "z").at(0);
    // A coded name (k5), one past the codes (k69998), one used once (once), one never used.
    for (const auto& [name, at] : std::vector<std::pair<std::string, int>>{{"k5", 5}, {"k69998", 69998}}) {
      const std::vector<NodeId> want{xs + 1 + static_cast<NodeId>(at), ys + 1 + static_cast<NodeId>(at)};
      EXPECT_EQ(a.children_named(xs, name), std::vector<NodeId>{want[0]}) << name;
      std::vector<NodeId> each;
      ASSERT_TRUE(a.children_of_each(std::vector<NodeId>{xs, ys}, std::string_view(name), each));
      EXPECT_EQ(each, want) << name;
      std::vector<NodeId> two;
      ASSERT_TRUE(a.named_grandchildren_of_each(std::vector<NodeId>{a.root()}, name, two));
      EXPECT_EQ(two.size(), 3u) << name;
      EXPECT_EQ(a.name(want[0]), name);
      EXPECT_EQ(a.name(want[1]), name);
    }
    EXPECT_EQ(a.children_named(zs, "once").size(), 1u);
    EXPECT_TRUE(a.children_named(zs, "never").empty());
    ASSERT_TRUE(a.property(zs, "k69998").has_value());
    EXPECT_EQ(a.property(zs, "k69998")->as_int(), 3);
    EXPECT_EQ(a.property(zs, "k5")->as_int(), 2);
    for (int i = 0; i < count; i += 997) {
      EXPECT_EQ(a.name(xs + 1 + static_cast<NodeId>(i)), "k" + std::to_string(i)) << i;
      EXPECT_EQ(a.name(ys + 1 + static_cast<NodeId>(i)), "k" + std::to_string(i)) << i;
    }
    // The codes ran out: the later names are far, the first member of a coded name is not.
    EXPECT_EQ(a.tree().label_names.size(), json_label_codes);
    EXPECT_NE(a.tree().short_labels[xs + 1 + 5], json_far_label);
    EXPECT_EQ(a.tree().short_labels[xs + 1 + 69998], json_far_label);
  }
}

// Member names are kept in 16 bits until an id passes them; members labelled before and
// after the names widen keep their names, in every reader and reading.
TEST(JsonRecordsTest, MemberNamesPastSixteenBitsKeepTheirLabels) {
  std::string text = R"({"first":{"a":1},"names":{)";
  for (int i = 0; i < 70000; ++i) text += (i > 0 ? ",\"n" : "\"n") + std::to_string(i) + "\":" + std::to_string(i);
  text += R"(},"last":{"a":[{"n69999":true}]}})";
  ASSERT_EQ(records_of(parse_json_tree_text(text, false)), records_of(parse_json_tree_text_by_steps(text, false)));
  auto document = read_json_document(text);
  ASSERT_TRUE(document.has_value());
  for (int reading = 0; reading < 3; ++reading) {
    std::optional<JsonAdapter> read;
    if (reading == 2) {
      read.emplace(build_json_tree_from_value(std::move(*document), false));
    } else if (auto parsed = parse_json_node_text(text, reading == 1)) {
      read.emplace(std::move(*parsed));
    }
    ASSERT_TRUE(read.has_value());
    const JsonAdapter& a = *read;
    const NodeId names = json_children_named(a.tree(), a.root(), "names").at(0);
    EXPECT_EQ(value_form(a.property(names, "n0")), value_form(Value::integer(0))) << reading;
    EXPECT_EQ(value_form(a.property(names, "n65535")), value_form(Value::integer(65535))) << reading;
    EXPECT_EQ(value_form(a.property(names, "n65536")), value_form(Value::integer(65536))) << reading;
    EXPECT_EQ(value_form(a.property(names, "n69999")), value_form(Value::integer(69999))) << reading;
    const NodeId first = json_children_named(a.tree(), a.root(), "first").at(0);
    EXPECT_EQ(value_form(a.property(first, "a")), value_form(Value::integer(1))) << reading;
    const NodeId last = json_children_named(a.tree(), a.root(), "last").at(0);
    EXPECT_EQ(json_node_path(a.tree(), last), "/last") << reading;
    if (reading != 1) {
      const auto items = a.children(names);
      ASSERT_EQ(items.size(), 70000u);
      EXPECT_EQ(a.name(items[65536]), "n65536");
      EXPECT_EQ(a.children_named(names, "n65537"), std::vector<NodeId>{items[65537]});
      EXPECT_TRUE(a.name_is(items[69999], "n69999"));
      EXPECT_EQ(json_node_path(a.tree(), items[70]), "/names/n70");
    }
  }
}

TEST(JsonRecordsTest, TightLoopAndStepReaderAgree) {
  for (const std::string& text : reading_cases()) {
    const std::string steps = records_of(parse_json_tree_text_by_steps(text, false));
    ASSERT_EQ(records_of(parse_json_tree_text(text, false)), steps) << text;
    // As a JSON line among others: its nodes, or its message at its place in the line.
    if (text.find('\n') != std::string::npos) continue;
    const std::string lines_text = "7\n" + text + "\r\n[8]\n";
    auto lines = parse_json_lines_tree(lines_text, false);
    auto alone = parse_json_tree_text_by_steps(text, false);
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (alone || blank) {
      ASSERT_TRUE(lines.has_value()) << text << ": " << lines.error().text();
      EXPECT_EQ(lines->size(), 4 + (blank ? 0 : alone->size())) << text;
      const std::size_t items = lines->children(0).size();
      EXPECT_EQ(items, blank ? 2u : 3u) << text;
    } else {
      ASSERT_FALSE(lines.has_value()) << text;
      EXPECT_EQ(lines.error().text(), alone.error().text()) << text;
    }
  }
}

// Numbers with room around them take the loop's quick reading (runs of digits converted 16
// bytes at a time); every shape it takes or hands on, and every byte that can follow one,
// must come out as the reader by steps reads it: the scalar, its tag, or the message.
TEST(JsonRecordsTest, QuickNumbersAgreeWithTheStepReader) {
  std::vector<std::string> numbers = {
      "0", "-0", "7", "-7", "00", "-00", "01", "0.5", "-0.0", "0.0000000000000000001", "1.", "-1.", ".5", "-.5", "-",
      "1.5e3", "1.5E-3", "15e2", "-0e0", "1.5.5", "123456789012345", "1234567890123456", "12345678901234567",
      "999999999999999999", "1234567890123456789", "9223372036854775807", "-9223372036854775808",
      "18446744073709551616", "9007199254740993", "9007199254740993.0", "0.1234567890123456", "0.123456789012345678",
      "1234567890.123456789", "12345678901.23456789", "1234567890123456.7", "-137.60336485266944",
      "53.21530543585441", "2.2250738585072011", "4.9406564584124654", "0.30000000000000004", "999999999999999.9",
      "-95.123456789012345", "1.7976931348623157", "0.000000000000000000000000001"};
  std::mt19937_64 random(20140831);
  for (int i = 0; i < 400; ++i) {
    std::string number = random() % 2 ? "-" : "";
    const int whole = 1 + static_cast<int>(random() % 18);
    for (int d = 0; d < whole; ++d) number += static_cast<char>('0' + (d == 0 && whole > 1 ? 1 + random() % 9 : random() % 10));
    if (random() % 4 != 0) {
      number += '.';
      const int fraction = 1 + static_cast<int>(random() % 18);
      for (int d = 0; d < fraction; ++d) number += static_cast<char>('0' + random() % 10);
    }
    numbers.push_back(number);
  }
  const std::string room(48, ' ');
  for (const std::string& number : numbers)
    for (const char* after : {"", ",1", "]", "}", " ", "x", ".", "e", "E5", "-", "0", "\\"}) {
      const std::string text = "[" + room + number + after + room + "]";
      ASSERT_EQ(records_of(parse_json_tree_text(text, false)), records_of(parse_json_tree_text_by_steps(text, false)))
          << text;
    }
  // Many in one array, as a document holds them.
  std::string list = "[";
  for (const std::string& number : numbers)
    if (parse_json_tree_text_by_steps(number, false)) list += (list.size() > 1 ? "," : "") + number;
  list += "]";
  const std::string padded = room + list + room;
  ASSERT_EQ(records_of(parse_json_tree_text(padded, false)), records_of(parse_json_tree_text_by_steps(padded, false)));
}

// Reals read in place are from_chars' nearest doubles, whatever the digits and exponent.
TEST(JsonRecordsTest, RealsAreTheNearestDoubles) {
  std::mt19937_64 random(20140831);
  std::string text = "[";
  std::vector<std::string> numbers;
  for (int i = 0; i < 60000; ++i) {
    std::string digits;
    const int count = 1 + static_cast<int>(random() % 24);
    for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + random() % 10);
    std::string number = random() % 2 ? "-" : "";
    const std::size_t point = random() % digits.size();
    std::string whole = digits.substr(0, point + 1);
    while (whole.size() > 1 && whole.front() == '0') whole.erase(0, 1);
    number += whole;
    if (point + 1 < digits.size()) number += "." + digits.substr(point + 1);
    const int exponent = static_cast<int>(random() % 640) - 330;
    if (random() % 3 != 0 || number.find('.') == std::string::npos) number += "e" + std::to_string(exponent);
    double expected = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), expected);
    if (r.ec != std::errc{}) continue;  // out of range: its own rules, tested with the reader
    numbers.push_back(number);
    text += (numbers.size() > 1 ? "," : "") + number;
  }
  text += "]";
  auto got = parse_json_node_text(text, false);
  ASSERT_TRUE(got.has_value());
  const std::vector<NodeId> items = got->children(0);
  ASSERT_EQ(items.size(), numbers.size());
  int wrong = 0;
  for (std::size_t i = 0; i < items.size() && wrong < 5; ++i) {
    double expected = 0;
    std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
    const Value v = got->tree().value(items[i]);
    const double read = v.is(ValueTag::Float) ? v.as_float() : std::nan("");
    if (std::memcmp(&expected, &read, sizeof expected) != 0) {
      ADD_FAILURE() << numbers[i] << " read as " << value_form(v);
      ++wrong;
    }
  }
}

class JsonHeldTextTest : public testing::ScratchDirectoryTest {};

// Read from a held file, the bytes passed go back as each reading goes: the same records,
// and a message whose line and column count the lines given back (over many lines, and
// over one line of megabytes whose start went back). JSON lines count within the record.
TEST_F(JsonHeldTextTest, GivingBackTheTextChangesNoRecordOrMessage) {
  std::string lines = "[\n";
  std::string one_line = "{\"items\": [";
  std::string records;
  for (int i = 0; i < 60000; ++i) {
    const std::string item = "{\"id\": " + std::to_string(i) + ", \"name\": \"n" + std::to_string(i) +
                             "\", \"tags\": [1, 2.5, \"x\", null]}";
    lines += (i > 0 ? ",\n" : "") + item;
    one_line += (i > 0 ? ", " : "") + item;
    records += item + (i % 7 == 0 ? "\r\n" : i % 11 == 0 ? "\n  \n" : "\n");
  }
  lines += "\n]\n";
  one_line += "]}";
  using Read = std::expected<JsonTree, JsonError> (*)(std::string_view, HeldText*);
  struct Reading {
    const char* name;
    const std::string* whole;
    Read read;
  };
  const Read json = [](std::string_view text, HeldText* held) { return parse_json_tree_text(text, false, held); };
  const Read json2 = [](std::string_view text, HeldText* held) { return parse_json_tree_text(text, true, held); };
  const Read json_lines = [](std::string_view text, HeldText* held) {
    return parse_json_lines_tree(text, false, held);
  };
  const Read json2_lines = [](std::string_view text, HeldText* held) {
    return parse_json_lines_tree(text, true, held);
  };
  const std::vector<Reading> readings = {
      {"json", &lines, json},           {"json", &one_line, json},          {"json2", &lines, json2},
      {"json2", &one_line, json2},      {"lines", &records, json_lines},    {"json2 lines", &records, json2_lines},
  };
  for (const Reading& reading : readings) {
    const std::string& whole = *reading.whole;
    ASSERT_GT(whole.size(), std::size_t{3} << 20);
    // Whole, cut, trailing garbage, broken near the end, and (for the lines) a record
    // in the middle that fails.
    std::vector<std::string> texts = {whole, whole.substr(0, whole.size() - 40), whole + " 1"};
    texts.push_back(whole);
    texts.back()[whole.rfind("null")] = '#';
    texts.push_back(whole);
    texts.back()[whole.find("null", whole.size() * 2 / 3)] = '#';
    for (const std::string& text : texts) {
      write("doc.json", text);
      auto held = hold_file_text("doc.json");
      ASSERT_TRUE(held.has_value());
      const std::string read = records_of(reading.read(held->text(), &*held));
      EXPECT_GT(held->kept(), held->text().data() + (std::size_t{2} << 20)) << reading.name;
      ASSERT_EQ(read, records_of(reading.read(text, nullptr))) << reading.name << text.substr(text.size() - 60);
    }
  }
}

// YAML gives back what its reader has passed of a held file: the same document, and
// the same message, its line and column counted over the bytes that went back (a fault
// of the input's bytes is placed by the reader's own count of lines).
TEST_F(JsonHeldTextTest, YamlGivingBackTheTextChangesNoDocumentOrMessage) {
  std::string whole = "items:\n";
  for (int i = 0; i < 60000; ++i)
    whole += "  - id: " + std::to_string(i) + "\n    name: n" + std::to_string(i) + "\n    tags: [1, 2.5, x, null]\n";
  ASSERT_GT(whole.size(), std::size_t{3} << 20);
  const auto read = [](std::string_view text, HeldText* held) {
    auto got = read_yaml_document_reporting(text, held);
    return got ? value_to_json(document_to_value(*got, false)) : "error: " + got.error();
  };
  std::vector<std::string> texts = {whole, whole + "x: [1\n"};
  texts.push_back(whole);
  texts.back().replace(whole.rfind("null"), 4, "{a: ]");
  texts.push_back(whole);
  texts.back()[whole.rfind("n59990") + 1] = '\xFF';
  for (const std::string& text : texts) {
    write("doc.yaml", text);
    auto held = hold_file_text("doc.yaml");
    ASSERT_TRUE(held.has_value());
    const std::string got = read(held->text(), &*held);
    EXPECT_GT(held->kept(), held->text().data() + (std::size_t{2} << 20));
    const std::string expected = read(text, nullptr);
    ASSERT_EQ(got, expected) << text.substr(text.size() - 60);
  }
  const std::string octet = read(texts.back(), nullptr);
  EXPECT_NE(octet.find("UTF-8 octet at line 179973 column 12"), std::string::npos) << octet;
}

}  // namespace
}  // namespace nilvo
