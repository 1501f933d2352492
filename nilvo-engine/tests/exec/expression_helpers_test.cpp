// The helpers the commands share over expressions and values: field paths,
// members of values, the argument pairs of the paired measures, the nodes of
// a path operand and the markup of a node for the xml renderer.

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"
#include "nilvo-syntax/tests/unparse/tree.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;
using testing::value_makers::list;
using testing::value_makers::record;
using test::literal_expr;
using tree::field;
using tree::topic;
using FieldNames = std::optional<std::vector<std::string>>;

Value in_metres(double magnitude) { return Value::quantity(Quantity{magnitude, "m", std::nullopt}); }

// ---------------------------------------------------------------- field paths

TEST(FieldPaths, TopicAndFieldAccessesOnly) {
  ParsedOperand path = parse_operand("::a");
  struct Case {
    const char* name;
    Expr expr;
    FieldNames plain;
    FieldNames aggregate;
  };
  std::vector<Case> cases;
  // The bare topic is the one row where the two functions differ: it is a plain path of no names,
  // hence an empty list, but no aggregate field path.
  cases.push_back({"the topic", topic(), std::vector<std::string>{}, std::nullopt});
  cases.push_back({"field a", field(topic(), "a"), std::vector<std::string>{"a"}, std::vector<std::string>{"a"}});
  // The outermost node is the access to b, yet the list reads a, b: names come in the order they
  // are followed from the topic.
  cases.push_back({"field b of field a", field(field(topic(), "a"), "b"), std::vector<std::string>{"a", "b"},
                   std::vector<std::string>{"a", "b"}});
  cases.push_back({"a literal", literal_expr(Value::integer(1)), std::nullopt, std::nullopt});
  cases.push_back({"a field of a literal", field(literal_expr(Value::integer(1)), "a"), std::nullopt, std::nullopt});
  cases.push_back({"a path", std::move(path.operand()), std::nullopt, std::nullopt});
  // A field access with a null base must be accepted as input and answered with none.
  cases.push_back({"a field without a base", Expr(ExprField{"a", nullptr}), std::nullopt, std::nullopt});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_path_of(c.expr), c.plain);
    EXPECT_EQ(aggregate_field_path_of(c.expr), c.aggregate);
  }
}

TEST(FieldPaths, ALongChainCostsNoStack) {
  Expr chain = topic();
  // Index 0 adds the innermost name "x" and index 99999 the outermost "y", which is what front and
  // back are checked against. A walk that called itself per level would need 100000 stack frames.
  for (int i = 0; i < 100000; ++i) chain = field(std::move(chain), i % 2 == 0 ? "x" : "y");
  const FieldNames names = field_path_of(chain);
  ASSERT_TRUE(names);
  ASSERT_EQ(names->size(), 100000u);
  EXPECT_EQ(names->front(), "x");
  EXPECT_EQ(names->back(), "y");
}

// ---------------------------------------------------------------- members

TEST(ValueMembers, ByKind) {
  TableData bare;
  bare.rows = {{Value::text("p"), Value::text("q")}, {Value::text("r"), Value::text("s")}};
  TableData headed = bare;
  // The second header is spelled like a column position on purpose. "+2" finds the second column
  // in both tables, by counting in the bare one and by name in this one; "1" tells them apart,
  // since it counts in the bare table and matches no header here.
  headed.header = std::vector<std::string>{"a", "+2"};
  struct Case {
    const char* name;
    Value value;
    const char* member;
    std::string shown;
  };
  // A list is answered element by element and keeps its length: an element without the member
  // gives null in its place instead of being dropped, so results still line up with their input. A
  // table gives the list of its column's cells, one per row.
  const std::vector<Case> cases = {
      {"a record's first field of the name", record({{"a", Value::integer(1)}, {"a", Value::integer(2)}}), "a",
       "i:1"},
      {"a record without it", record({{"b", Value::integer(1)}}), "a", "null"},
      {"names are byte for byte", record({{"A", Value::integer(1)}}), "a", "null"},
      {"a list of records", list({record({{"a", Value::integer(1)}}), record({{"b", Value::integer(2)}})}), "a",
       "[i:1 null]"},
      {"nested lists stay nested",
       list({list({record({{"a", Value::integer(1)}})}), record({{"a", Value::integer(2)}}), list({})}), "a",
       "[[i:1] i:2 []]"},
      {"a Text", Value::text("a"), "a", "null"},
      {"a number", Value::integer(3), "a", "null"},
      {"Null", Value(), "a", "null"},
      {"a header-less table by \"+2\"", table_value(bare), "+2", "[t:q t:s]"},
      {"a header-less table by \"1\"", table_value(bare), "1", "[t:p t:r]"},
      {"a header-less table has no column 0", table_value(bare), "0", "null"},
      {"nor one past its width", table_value(bare), "3", "null"},
      {"a header-less table has no named column", table_value(bare), "a", "null"},
      {"a headed table by its header", table_value(headed), "a", "[t:p t:r]"},
      {"a headed table reads \"+2\" as a header", table_value(headed), "+2", "[t:q t:s]"},
      {"a headed table does not count columns", table_value(headed), "1", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // shown puts the kind before the value, as in "i:1" or "t:p", so an integer and a text with
    // the same digits cannot be mixed up.
    EXPECT_EQ(shown(member_of_value(c.value, c.member)), c.shown);
  }
}

TEST(ValueMembers, ASharedListIsLeftAsItWas) {
  // The value stays in use after the call, so the answer has to be built apart from it. Writing
  // members over the elements in place would leave 1 and 2 where the checks below still expect
  // records.
  const Value shared = list({record({{"a", Value::integer(1)}}), list({record({{"a", Value::integer(2)}})})});
  EXPECT_EQ(shown(member_of_value(shared, "a")), "[i:1 [i:2]]");
  ASSERT_EQ(shared.as_list().size(), 2u);
  EXPECT_EQ(shown(shared.as_list()[0].as_record().at(0).value), "i:1");
  EXPECT_EQ(shown(shared.as_list()[1].as_list()[0].as_record().at(0).value), "i:2");
}

TEST(ValueMembers, DeepListsCostNoStack) {
  constexpr int depth = 100000;
  Value nested = record({{"a", Value::integer(7)}});
  for (int i = 0; i < depth; ++i) nested = list({std::move(nested)});
  // Moved in, unlike the shared list above, so this call gets the nested value without a second
  // holder in the test.
  const Value members = member_of_value(std::move(nested), "a");
  const Value* at = &members;
  // The answer must have as many layers as the input, each a list of one. The check steps down
  // with a pointer, which needs neither recursion nor copies of the nested value.
  for (int i = 0; i < depth; ++i) {
    ASSERT_TRUE(at->is(ValueTag::List));
    ASSERT_EQ(at->as_list().size(), 1u);
    at = &at->as_list().front();
  }
  EXPECT_EQ(shown(*at), "i:7");
}

// ---------------------------------------------------------------- argument pairs

// Counts how often each property is asked, so a pair can show that its
// second argument was never evaluated.
class ArgumentPairs : public ::testing::Test {
 protected:
  // The tests rely on these readings of the tree: n1 has v = 1 and w = 5, n3 has v = 3 and w = 7,
  // and n2 has no v.
  ArgumentPairs() { add_kinds_tree(source); }

  // Just the source is filled in; the other three pointers are null, so the pairs have to be
  // evaluated without them.
  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  // Declared before the source and therefore built first and destroyed last. The frame covers the
  // whole test body, where take_frame_error reads from it.
  RunFrameScope frame;
  ValueSource source;
};

TEST_F(ArgumentPairs, ValuePairs) {
  ParsedOperand v = parse_operand("::v");
  ParsedOperand w = parse_operand("::w");
  const Capsa at_n1 = new_capsa(n1, std::nullopt);
  const Capsa at_n2 = new_capsa(n2, std::nullopt);  // n2 has no v

  auto pair = argument_pair_of_capsa(v.operand(), w.operand(), env(), 0, at_n1);
  ASSERT_TRUE(pair);
  EXPECT_EQ(shown(pair->first), "i:1");
  EXPECT_EQ(shown(pair->second), "i:5");

  // A Null first value is no pair, and the second is not evaluated.
  const int asked = source.property_asks("w");
  EXPECT_EQ(argument_pair_of_capsa(v.operand(), w.operand(), env(), 0, at_n2), std::nullopt);
  EXPECT_EQ(argument_pair_of_capsa(literal_expr(Value()), w.operand(), env(), 0, at_n1), std::nullopt);
  // Compared with the count taken just before the two calls and not with 0, because the first pair
  // has already read w once or more.
  EXPECT_EQ(source.property_asks("w"), asked);

  // Nor is a Null second value.
  EXPECT_EQ(argument_pair_of_capsa(w.operand(), v.operand(), env(), 0, at_n2), std::nullopt);
  // A property that is missing yields Null and no pair, but it is not recorded as an error.
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(ArgumentPairs, TheOrdinalSeenIsThePositionPlusOne) {
  const Capsa capsa = new_capsa(n1, std::nullopt);
  // Position 41, for example, reads as ordinal 42, and both arguments see the same number.
  for (std::size_t position : {0u, 1u, 41u}) {
    auto pair = argument_pair_of_capsa(Expr(ExprOrdinal{}), Expr(ExprOrdinal{}), env(), position, capsa);
    ASSERT_TRUE(pair);
    EXPECT_EQ(shown(pair->first), "i:" + std::to_string(position + 1));
    EXPECT_EQ(shown(pair->second), "i:" + std::to_string(position + 1));
  }
}

TEST_F(ArgumentPairs, TheCapsasTopicAndMembersAreInScope) {
  // A value capsa at the root whose members stand at n1 and n3: the topic
  // reads the value, and a bare property starts from each member.
  Capsa capsa = new_capsa(0, Value::text("topic"));
  capsa.piped = Context{new_capsa(n1, std::nullopt), new_capsa(n3, std::nullopt)};
  ParsedOperand v = parse_operand("::v");
  auto pair = argument_pair_of_capsa(topic(), v.operand(), env(), 0, capsa);
  ASSERT_TRUE(pair);
  EXPECT_EQ(shown(pair->first), "t:topic");
  // The members n1 and n3 hold 1 and 3 for v; the pair takes the value of the first.
  EXPECT_EQ(shown(pair->second), "i:1");
  // Without members the root itself has no v.
  capsa.piped.clear();
  EXPECT_EQ(argument_pair_of_capsa(topic(), v.operand(), env(), 0, capsa), std::nullopt);
}

TEST_F(ArgumentPairs, NumberPairs) {
  struct Case {
    const char* name;
    Value first;
    Value second;
    std::optional<std::pair<double, double>> expected;
  };
  // Text is read as a number with the white space around it ignored, and a Quantity gives its
  // magnitude without the unit. A Boolean is refused on either side and is not turned into 1 or 0;
  // a List is refused even when its one element is a number.
  const std::vector<Case> cases = {
      {"integers and floats", Value::integer(2), Value::real(0.5), std::pair{2.0, 0.5}},
      {"a Text that reads as a number", Value::text("3"), Value::integer(1), std::pair{3.0, 1.0}},
      {"a Text with white space around", Value::text(" 4.5 "), Value::integer(1), std::pair{4.5, 1.0}},
      {"a Quantity's magnitude", Value::integer(1), in_metres(2.5), std::pair{1.0, 2.5}},
      {"a Boolean is no number", Value::boolean(true), Value::integer(1), std::nullopt},
      {"nor as the second", Value::integer(1), Value::boolean(false), std::nullopt},
      {"a Text that reads as none", Value::text("three"), Value::integer(1), std::nullopt},
      {"a List", list({Value::integer(1)}), Value::integer(1), std::nullopt},
      {"Null first", Value(), Value::integer(1), std::nullopt},
  };
  const Capsa capsa = new_capsa(n1, std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The doubles are compared exactly. That holds because values such as 0.5, 2.5 and 4.5 have an
    // exact binary form.
    EXPECT_EQ(number_pair_of_capsa(literal_expr(c.first), literal_expr(c.second), env(), 0, capsa), c.expected);
  }
  ParsedOperand v = parse_operand("::v");
  ParsedOperand w = parse_operand("::w");
  EXPECT_EQ(number_pair_of_capsa(v.operand(), w.operand(), env(), 0, new_capsa(n3, std::nullopt)),
            (std::pair{3.0, 7.0}));
  // A first value that is no number ends the capsa: the second is not evaluated.
  const int asked = source.property_asks("w");
  // Neither true nor "three" is Null, so a Null test alone would go on to the second argument. The
  // first value must be read as a number before w is touched.
  EXPECT_EQ(number_pair_of_capsa(literal_expr(Value::boolean(true)), w.operand(), env(), 0, capsa), std::nullopt);
  EXPECT_EQ(number_pair_of_capsa(literal_expr(Value::text("three")), w.operand(), env(), 0, capsa), std::nullopt);
  EXPECT_EQ(source.property_asks("w"), asked);
}

// ---------------------------------------------------------------- path operand nodes

// Members p, q and r under the root; p and q both list c as a child, r has d.
class PathOperandNodes : public ::testing::Test {
 protected:
  // The root is node 0, the id passed as the parent of p, q and r.
  static constexpr NodeId p = 1, q = 2, r = 3, c = 4, d = 5;
  PathOperandNodes() {
    source.add(p, 0, "p").add(q, 0, "q").add(r, 0, "r").add(c, p, "c").add(d, r, "d");
    // c was added under p; listing it under q as well gives two routes to the same node, which is
    // what the cases on repeats need.
    source.at(q).children.push_back(c);
    members = Context{new_capsa(p, std::nullopt), new_capsa(q, std::nullopt), new_capsa(r, std::nullopt)};
    // The scope points at the fixture's own member list, which is declared before it and so
    // outlives it.
    scope.is_capsa_scope = true;
    scope.stage_members = &members;
  }

  // out is taken by value and filled by the walk, so a case can preload it and its own list stays
  // unchanged.
  Nodes walk(std::string_view text, Nodes out = {}) {
    ParsedOperand parsed = parse_operand(text);
    // The branch is a reference into parsed, which therefore has to stay alive until the walk has
    // returned.
    const Branch& branch = std::get<ExprPath>(parsed.operand().node).branch;
    path_operand_nodes(source, branch.anchor, 0, EvalEnv{nullptr, {}, &scope}, branch.steps, out);
    return out;
  }

  RunFrameScope frame;
  ValueSource source;
  MemberList members;
  OperandScope scope;
};

TEST_F(PathOperandNodes, StartsAndRepeats) {
  struct Case {
    const char* name;
    const char* path;
    bool with_members;
    Nodes before;  // what the output list already held
    Nodes expected;
  };
  const Case cases[] = {
      {"from each member: c once per member reaching it", "/*", true, {}, {c, c, d}},
      {"appended after what the list held", "/c", true, {9}, {9, c, c}},
      {"a root-anchored path ignores the members and walks once", "^/*/c", true, {}, {c}},
      {"two routes of one walk list c once", "/*/c", false, {}, {c}},
      {"without members from the start node", "/*", false, {}, {p, q, r}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A null member list stands for "no members" while is_capsa_scope stays true, so the walk then
    // begins at the start node.
    scope.stage_members = k.with_members ? &members : nullptr;
    EXPECT_EQ(walk(k.path, k.before), k.expected);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// ---------------------------------------------------------------- node markup

// Writes one marker per (node, element name) in place of real markup.
void marker(const Adapter&, NodeId node, std::string_view element, std::string& out) {
  // Appends to what is already there, as the renderer collects the markup of several children in
  // one string.
  out += "<" + std::string(element) + "#" + std::to_string(node) + ">";
}

TEST(NodeMarkup, ElementNamesAndNamelessNodes) {
  TreeSource source;
  source.add(1, 0, "2nd").add(2, 0, "first name").add(3, 0, "").add(4, 0, "a:b-c.d_e").add(5, 0, "\u00e9t\u00e9");
  // Node 6 has no name but two children, one named and one not; node 8 has neither name nor
  // children. The empty name of node 3 is a different case from having none.
  source.add(6, 0, std::nullopt).add(7, 6, "x").add(8, 6, std::nullopt);
  source.add(9, 0, "_u").add(10, 0, "\u0661x");  // an Arabic-Indic digit is no initial letter
  struct Case {
    NodeId node;
    std::string markup;
  };
  // A name is used as the element when it can stand as one: a letter or "_" at the start, with
  // ":", "-", "." and "_" accepted further on. "2nd" fails on its first character, "first name" on
  // the space and "" for want of any character, so all three become "item".
  const Case cases[] = {
      {1, "<item#1>"},
      {2, "<item#2>"},
      {3, "<item#3>"},
      {4, "<a:b-c.d_e#4>"},
      {5, "<\u00e9t\u00e9#5>"},
      {9, "<_u#9>"},
      {10, "<item#10>"},
      // Nameless: the children one after another, a nameless child as "item".
      {6, "<x#7><item#8>"},
      {8, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_node_xml(source, c.node, marker), c.markup) << c.node;
  }
  // Node 6 appears here as "<item#6>" and not as its two children: a nameless node is replaced by
  // its children just when it is the node asked for, and one level deep.
  EXPECT_EQ(render_node_xml(source, 0, marker),
            "<item#1><item#2><item#3><a:b-c.d_e#4><\u00e9t\u00e9#5><item#6><_u#9><item#10>");
}

}  // namespace
}  // namespace nilvo
