// A node's subtree written whole: as a value, as JSON, as markup; the order of
// integer labels; cut cycles, the frame bound and the run's output cap.

#include "nilvo-engine/src/exec/serialize/serialize.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::RunFrameScope;
using testing::take_frame_error;

// Nodes with any child lists (a cycle or a shared child included), repeated
// property names and a text of any value.
class SubtreeSource : public Adapter {
 public:
  // No text and a null text are different states here: an empty optional means the node has no
  // value of its own, while a set one may hold any Value, null included.
  struct Node {
    std::optional<std::string> name;
    std::vector<NodeId> children;
    std::vector<Field> properties;
    std::optional<Value> text;
  };

  // Touching nodes_[0] creates the root. Because next_ starts at 1, the first node added to a
  // source has id 1, which the expected "serialising node 1" messages rely on.
  SubtreeSource() { nodes_[0]; }

  // Appends the new node to the parent's child list, so the order of calls is the child order. The
  // recorded parent is the one given here; editing a child list through at() later leaves parent()
  // unchanged.
  NodeId add(NodeId parent, std::optional<std::string> name, std::optional<Value> text = std::nullopt) {
    const NodeId id = next_++;
    nodes_[id] = Node{std::move(name), {}, {}, std::move(text)};
    parents_[id] = parent;
    nodes_[parent].children.push_back(id);
    return id;
  }
  // The name is copied, not moved, into add: the same expression also builds "v" + name, and
  // argument evaluation order is unspecified, so a move could empty the name first.
  NodeId leaf(NodeId parent, std::string name) { return add(parent, name, Value::text("v" + name)); }
  SubtreeSource& prop(NodeId id, std::string name, Value value) {
    nodes_[id].properties.push_back(Field{std::move(name), std::move(value)});
    return *this;
  }
  // Creates an empty node for an unknown id. The reference survives later add calls, since
  // inserting into a std::map does not move its elements.
  Node& at(NodeId id) { return nodes_[id]; }

  std::vector<NodeId> children(NodeId node) const override { return find(node).children; }
  std::optional<std::string> name(NodeId node) const override { return find(node).name; }
  std::optional<NodeId> parent(NodeId node) const override {
    const auto it = parents_.find(node);
    return it == parents_.end() ? std::nullopt : std::optional<NodeId>(it->second);
  }
  std::vector<Field> properties(NodeId node) const override { return find(node).properties; }
  std::optional<Value> default_value(NodeId node) const override { return find(node).text; }

 private:
  // The const overrides cannot use operator[], which inserts, so an unknown id reads as one shared
  // empty node: no name, children, properties or text.
  const Node& find(NodeId id) const {
    static const Node none;
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? none : it->second;
  }
  std::map<NodeId, Node> nodes_;
  std::map<NodeId, NodeId> parents_;
  NodeId next_ = 1;
};

// The value as JSON, which tells a List from a Record and keeps repeated names;
// the JSON walk must give the same bytes.
std::string subtree_json(const SubtreeSource& source, NodeId node) {
  // Runs both walks in the caller's frame, so a source with a fault meets it twice before the
  // caller takes the error. The check is an EXPECT because gtest's ASSERT macros need a function
  // returning void.
  const std::string via_value = value_to_json(serialize_node_value(source, node));
  EXPECT_EQ(serialize_node_json(source, node), via_value);
  return via_value;
}

struct LabelShapeCase {
  const char* what;
  std::vector<const char*> labels;  // children, each a leaf "v" + label; "~" for none
  std::string json;
};

TEST(SubtreeWriters, ValueAndJsonOfChildLabels) {
  // A list needs labels spelled exactly 0 to n-1, in any child order. Reading as those numbers is
  // not enough: "0" and "01" read as 0 and 1 yet make a record. A record's fields are sorted by
  // number if its labels are all integer labels; one other label, as in 10, 9, x, keeps child
  // order throughout.
  const LabelShapeCase cases[] = {
      {"no children", {}, "null"},
      {"positions in any order make a list", {"2", "0", "1"}, R"(["v0", "v1", "v2"])"},
      {"one position", {"0"}, R"(["v0"])"},
      {"no 0: a record", {"1", "2"}, R"({"1": "v1", "2": "v2"})"},
      {"numbers sorted", {"10", "9"}, R"({"9": "v9", "10": "v10"})"},
      {"one word: child order", {"10", "9", "x"}, R"({"10": "v10", "9": "v9", "x": "vx"})"},
      {"two 0s", {"0", "0"}, R"({"0": "v0", "0": "v0"})"},
      {"0 and 01", {"0", "01"}, R"({"0": "v0", "01": "v01"})"},
      {"a minus is no integer label", {"-1", "0"}, R"({"-1": "v-1", "0": "v0"})"},
      {"+0 alone", {"+0"}, R"({"+0": "v+0"})"},
      {"00 alone", {"00"}, R"({"00": "v00"})"},
      {"equal numbers keep their order", {"+1", "01", "0", "1"},
       R"({"0": "v0", "+1": "v+1", "01": "v01", "1": "v1"})"},
      {"the largest u64 sorts", {"18446744073709551615", "0"},
       R"({"0": "v0", "18446744073709551615": "v18446744073709551615"})"},
      {"past u64: no integer label", {"18446744073709551616", "0"},
       R"({"18446744073709551616": "v18446744073709551616", "0": "v0"})"},
      {"an unlabelled child", {"~"}, R"({"": null})"},
      {"an escaped label",
       {"q\"b\\n\n\x01\u00e9"},
       "{\"q\\\"b\\\\n\\n\\u0001\u00e9\": \"vq\\\"b\\\\n\\n\\u0001\u00e9\"}"},
  };
  for (const LabelShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    SubtreeSource source;
    const NodeId top = source.add(0, "top");
    // Children are added in the order of the labels, which is what the sorting cases compare
    // against.
    for (const char* label : c.labels) {
      // The string_view makes this compare characters; two const char* would compare addresses.
      // The unlabelled child gets no text either, hence null under the empty name in the expected
      // JSON.
      if (std::string_view(label) == "~") {
        source.add(top, std::nullopt);
      } else {
        source.leaf(top, label);
      }
    }
    // A fresh frame for each case keeps an error left by one case from showing up in the next.
    RunFrameScope frame;
    EXPECT_EQ(subtree_json(source, top), c.json);
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
}

TEST(SubtreeWriters, TextsAndPropertiesJoinTheFields) {
  SubtreeSource source;
  RunFrameScope frame;
  // A leaf is its text, whatever the value; a float that is not finite is null.
  const NodeId text = source.add(0, "t", Value::text("hi"));
  const NodeId number = source.add(0, "n", Value::integer(7));
  const NodeId infinite = source.add(0, "f", Value::real(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(subtree_json(source, text), "\"hi\"");
  EXPECT_EQ(subtree_json(source, number), "7");
  EXPECT_EQ(subtree_json(source, infinite), "null");
  // Checked on the value itself, because the walk must hand over the leaf's own integer rather
  // than its display text.
  EXPECT_TRUE(serialize_node_value(source, number).is(ValueTag::Integer));
  // Children and a text: the children alone.
  const NodeId both = source.add(0, "b", Value::text("lost"));
  source.leaf(both, "x");
  EXPECT_EQ(subtree_json(source, both), R"({"x": "vx"})");
  // A property named like a child, or like an earlier property, is dropped;
  // the rest follow the children whatever order the source gives.
  const NodeId props = source.add(0, "p", Value::text("lost"));
  // The properties are set before the child "a" exists, so the result cannot depend on the source
  // having listed the child first. Here a=1 loses to the child "a", and b=3 loses to the earlier
  // b=2.
  source.prop(props, "a", Value::integer(1)).prop(props, "b", Value::integer(2)).prop(props, "b", Value::integer(3));
  source.leaf(props, "a");
  EXPECT_EQ(subtree_json(source, props), R"({"a": "va", "b": 2})");
  // Properties alone make the fields, and may make a list.
  const NodeId row = source.add(0, "row");
  // Property names go through the same label rule as children: "1" and "0" cover both positions,
  // so the texts y and x come out as x, y.
  source.prop(row, "1", Value::text("y")).prop(row, "0", Value::text("x"));
  EXPECT_EQ(subtree_json(source, row), R"(["x", "y"])");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The expected markup of each case, the node written as <n>.
TEST(SubtreeWriters, MarkupOfLabelsTextsAndProperties) {
  struct MarkupCase {
    const char* what;
    // A plain function pointer is enough since the lambdas capture nothing; each receives the
    // source and the node to fill, which starts without text, children or properties.
    void (*build)(SubtreeSource&, NodeId);
    const char* markup;
  };
  const MarkupCase cases[] = {
      {"valid labels stay",
       [](SubtreeSource& s, NodeId n) {
         // A colon inside a name, a leading underscore and letters outside ASCII are all accepted
         // as element names.
         for (const char* label : {"title", "ns:tag", "_x", "\u0441\u043b\u043e\u0432\u043e"}) s.leaf(n, label);
       },
       "<n><title>vtitle</title><ns:tag>vns:tag</ns:tag><_x>v_x</_x>"
       "<\u0441\u043b\u043e\u0432\u043e>v\u0441\u043b\u043e\u0432\u043e</\u0441\u043b\u043e\u0432\u043e></n>"},
      {"invalid labels are items, in child order",
       [](SubtreeSource& s, NodeId n) {
         // The first character matters: the colon that "ns:tag" may hold is refused at the start
         // of ":x", as are a digit, a minus and a dot. Unlike JSON, "0" and "12" are not sorted or
         // treated as positions; child order stands.
         for (const char* label : {"0", "12", "2nd", "first name", ":x", "-x", ".x", ""}) s.leaf(n, label);
         s.add(n, std::nullopt, Value::text("none"));
       },
       "<n><item>v0</item><item>v12</item><item>v2nd</item><item>vfirst name</item><item>v:x</item>"
       "<item>v-x</item><item>v.x</item><item>v</item><item>none</item></n>"},
      {"text escaped, line breaks kept",
       [](SubtreeSource& s, NodeId n) { s.at(n).text = Value::text("&<>\"'\na"); },
       "<n>&amp;&lt;&gt;&quot;&apos;\na</n>"},
      {"a number as displayed", [](SubtreeSource& s, NodeId n) { s.at(n).text = Value::real(2.5); }, "<n>2.5</n>"},
      {"no text: empty content", [](SubtreeSource&, NodeId) {}, "<n></n>"},
      {"children and a text: children only",
       [](SubtreeSource& s, NodeId n) {
         s.at(n).text = Value::text("lost");
         s.leaf(n, "a");
       },
       "<n><a>va</a></n>"},
      {"a kept property and a text: the property only",
       [](SubtreeSource& s, NodeId n) {
         s.at(n).text = Value::text("lost");
         s.prop(n, "p", Value::integer(1));
       },
       "<n><p>1</p></n>"},
      {"a property named like a child is not written; the others follow the children",
       [](SubtreeSource& s, NodeId n) {
         // Markup differs from JSON over repeats. The property a=2 gives way to the children named
         // "a", but both b properties are written, where the JSON form would keep just the first.
         s.prop(n, "b", Value::integer(1)).prop(n, "a", Value::integer(2)).prop(n, "b", Value::integer(3));
         s.leaf(n, "a");
         s.leaf(n, "a");
       },
       "<n><a>va</a><a>va</a><b>1</b><b>3</b></n>"},
      {"an empty list writes nothing, a null an empty element",
       [](SubtreeSource& s, NodeId n) { s.prop(n, "l", list_value({})).prop(n, "z", Value()); }, "<n><z></z></n>"},
      {"a record property with an attribute and a text",
       [](SubtreeSource& s, NodeId n) {
         // Inside a record value the name prefix picks the role: "@id" becomes an attribute of p,
         // "#text" its character content, and "b" a nested element.
         s.prop(n, "p",
                Value::record({{"@id", Value::integer(7)}, {"#text", Value::text("hi")}, {"b", Value::integer(1)}}));
       },
       "<n><p id=\"7\">hi<b>1</b></p></n>"},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.what);
    SubtreeSource source;
    const NodeId n = source.add(0, "n");
    c.build(source, n);
    RunFrameScope frame;
    EXPECT_EQ(serialize_node_markup(source, n, "n"), c.markup);
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
}

TEST(SubtreeWriters, NaturalNumberOrderOfLabels) {
  // An integer label is an optional single plus and then ASCII digits, leading zeros allowed, with
  // a value that fits u64. The last entry is a digit of another script and is refused.
  const std::pair<const char*, std::optional<std::uint64_t>> readings[] = {
      {"0", 0},        {"007", 7},  {"+7", 7},  {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {"-", std::nullopt}, {"-1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt},
      {"++1", std::nullopt}, {"\u0661", std::nullopt},
  };
  for (const auto& [label, reading] : readings) EXPECT_EQ(integer_label(label), reading) << label;
  // The comparison is a strict "less than", so equal readings give false both ways. A stable sort
  // can then keep "+1", "01" and "1" in child order.
  EXPECT_TRUE(natural_number_compare("9", "10"));
  EXPECT_FALSE(natural_number_compare("10", "9"));
  EXPECT_FALSE(natural_number_compare("7", "+7"));
  EXPECT_FALSE(natural_number_compare("007", "7"));
  // An unreadable label reads as the largest number.
  EXPECT_TRUE(natural_number_compare("5", "x"));
  EXPECT_FALSE(natural_number_compare("x", "5"));
  // Since "x" reads as the largest u64, it ties with the label that really spells that number;
  // neither comes before the other.
  EXPECT_FALSE(natural_number_compare("18446744073709551615", "x"));
  EXPECT_FALSE(natural_number_compare("x", "y"));
}

TEST(SubtreeWriters, DeepChainsNeedNoCallStack) {
  // Deep enough that a walk recursing once per node would risk exhausting the call stack. The
  // default frame limit must also admit this many nodes, as no error is expected.
  constexpr int depth = 100000;
  SubtreeSource source;
  NodeId at = 0;
  for (int i = 0; i < depth; ++i) at = source.add(at, "a");
  source.at(at).text = Value::integer(1);
  // The loop leaves "at" on the innermost node, so the top of the chain is fetched from the root's
  // child list.
  const NodeId top = source.children(0).front();
  RunFrameScope frame;
  const std::string json = serialize_node_json(source, top);
  // Each of the 99999 nodes that has a child adds 7 bytes, {"a": before and } after, and the
  // innermost adds the single digit: 699994 bytes.
  EXPECT_EQ(json.size(), static_cast<std::size_t>(depth - 1) * 7 + 1);
  EXPECT_EQ(json, value_to_json(serialize_node_value(source, top)));
  const std::string markup = serialize_node_markup(source, top, "a");
  // Every node adds 7 bytes, <a> and </a>, so markup counts all 100000 of them and then the digit.
  // The innermost element starts after 99999 opening tags of 3 bytes each, at offset 299997.
  EXPECT_EQ(markup.size(), static_cast<std::size_t>(depth) * 7 + 1);
  EXPECT_TRUE(markup.starts_with("<a><a>"));
  EXPECT_EQ(markup.find("<a>1</a>"), static_cast<std::size_t>(depth - 1) * 3);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(SubtreeWriters, ACycleIsCutOnceWithOneError) {
  // a → b → a: the second a is written without its children; a shared child
  // (c under a and under b) is written at each place.
  SubtreeSource source;
  const NodeId a = source.add(0, "a");
  const NodeId b = source.leaf(a, "b");
  const NodeId c = source.leaf(a, "c");
  // Replaces b's empty child list, closing the cycle. Its text "vb" is not written, as b now has
  // children. What is cut is a node found among its own ancestors, not one merely seen before, so
  // c may appear twice.
  source.at(b).children = {a, c};
  // The property shows how much of the repeated node survives the cut: its own fields are still
  // written, giving {"p": 1} in place of a second descent.
  source.prop(a, "p", Value::integer(1));
  const std::string cut = "serialising node 1: the source lists it among its own descendants; the subtree is cut there";
  {
    RunFrameScope frame;
    EXPECT_EQ(subtree_json(source, a), R"({"b": {"a": {"p": 1}, "c": "vc"}, "c": "vc", "p": 1})");
    EXPECT_EQ(take_frame_error(), cut);
  }
  {
    RunFrameScope frame;
    EXPECT_EQ(serialize_node_markup(source, a, "a"), "<a><b><a><p>1</p></a><c>vc</c></b><c>vc</c><p>1</p></a>");
    EXPECT_EQ(take_frame_error(), cut);
  }
}

// Each level lists the next twice, so n levels open 2^(n+1) - 1 frames.
TEST(SubtreeWriters, SharedSubtreesStopAtTheFrameBound) {
  SubtreeSource source;
  std::vector<NodeId> levels{source.add(0, "l")};
  for (int i = 0; i < 6; ++i) {
    // add lists the new node once under its parent and the next line lists it again. The integers
    // on inner levels are ignored because those nodes have children.
    levels.push_back(source.add(levels.back(), "l", Value::integer(i)));
    source.at(levels[levels.size() - 2]).children.push_back(levels.back());
  }
  const NodeId top = levels.front();
  // The limit outlives this test, so the old one is kept and put back at the end. Six doublings
  // open 1 + 2 + 4 + ... + 64 = 127 nodes, so 127 is the smallest limit that passes.
  const std::uint64_t saved = replace_node_walk_frame_limit(127);
  {
    RunFrameScope frame;
    EXPECT_FALSE(serialize_node_json(source, top).empty());
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
  replace_node_walk_frame_limit(126);
  const std::string bound = "serialising node 1: the walk would open more than 126 nodes; it stops there";
  {
    RunFrameScope frame;
    // A walk past the bound gives back nothing rather than a partial result: an empty string here,
    // a null from the value form. The message names the node the walk started from.
    EXPECT_EQ(serialize_node_json(source, top), "");
    EXPECT_EQ(take_frame_error(), bound);
  }
  {
    RunFrameScope frame;
    EXPECT_TRUE(serialize_node_value(source, top).is_null());
    EXPECT_EQ(take_frame_error(), bound);
  }
  {
    RunFrameScope frame;
    EXPECT_EQ(serialize_node_markup(source, top, "l"), "");
    EXPECT_EQ(take_frame_error(), bound);
  }
  replace_node_walk_frame_limit(saved);
}

// <r><x>ab</x></r> is 16 bytes, {"x": "ab"} 11.
TEST(SubtreeWriters, TextWalksStopPastTheRunsOutput) {
  SubtreeSource source;
  const NodeId r = source.add(0, "r");
  source.add(r, "x", Value::text("ab"));
  // The cap itself is still allowed: 16 bytes fit a limit of 16, and a limit of 15 discards the
  // whole text.
  for (const std::uint64_t cap : {16u, 15u}) {
    RunSettings settings;
    settings.output_limit = cap;
    RunFrameScope frame(settings);
    const std::string markup = serialize_node_markup(source, r, "r");
    EXPECT_EQ(markup, cap == 16 ? "<r><x>ab</x></r>" : "") << cap;
    EXPECT_EQ(take_frame_error(), cap == 16 ? std::nullopt
                                            : std::optional<std::string>(
                                                  "serialising node 1: the run's output would exceed 15 bytes"));
  }
  for (const std::uint64_t cap : {11u, 10u}) {
    RunSettings settings;
    settings.output_limit = cap;
    RunFrameScope frame(settings);
    // The same inclusive bound holds for JSON, at 11 and 10 bytes.
    EXPECT_EQ(serialize_node_json(source, r), cap == 11 ? R"({"x": "ab"})" : "") << cap;
    EXPECT_EQ(take_frame_error().has_value(), cap == 10) << cap;
    // The walk claims nothing: its caller counts what it keeps.
    EXPECT_EQ(run_output_room(), cap);
  }
}

}  // namespace
}  // namespace nilvo
