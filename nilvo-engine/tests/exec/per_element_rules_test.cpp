// The per-element rules of literals and stages and the folds over capsae and
// node lists: column names of a first row, records over a header, node parts
// of spread elements, capsae read as numbers and lines, key rows, property
// records and the markup of node lists.

#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/operand/kinds.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// ---------------------------------------------------------------- first-row column names

// The items of the first row of a table literal as the parser writes them.
struct ParsedRow {
  // Owns the parsed literal that items() points into, so the ParsedRow must outlive any span taken
  // from it.
  ParsedOperand parsed;
  // Works only for a table literal whose first row is a list of cells: std::get throws on another
  // alternative, and front() needs at least one row.
  std::span<const NamedExpr> items() {
    const auto& table = std::get<ExprTable>(parsed.operand().node);
    return std::get<std::vector<NamedExpr>>(table.rows.front().cells);
  }
};

TEST(RowColumnNames, AFirstRowNamesAllItsItemsOrFailsAtTheFirstUnnamedOne) {
  struct Case {
    std::string_view table;
    std::uint64_t row_number;
    std::optional<Strings> names;  // none: the message below
    std::string_view message;
  };
  // The row number is only passed through to the message, while items are counted from 1 within
  // the row. In "1; 2; c = 3" the one named item comes last, yet item 1 is reported, so a name
  // anywhere in the row makes the unnamed items before it an error too.
  const Case cases[] = {
      {"#(%(name = 1; age = 2))", 1, Strings{"name", "age"}, ""},
      {"#(%(a = 1; a = 2))", 1, Strings{"a", "a"}, ""},  // repeats are the caller's concern
      {"#(%(a = 1; b = 2; 3))", 1, std::nullopt, "row 1: item 3 has no name while the others name their columns"},
      {"#(%(1; 2; c = 3))", 1, std::nullopt, "row 1: item 1 has no name while the others name their columns"},
      {"#(%(a = 1; 2; c = 3))", 12, std::nullopt, "row 12: item 2 has no name while the others name their columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ParsedRow row{parse_operand(c.table)};
    auto names = collect_row_column_names(c.row_number, row.items());
    if (c.names) {
      ASSERT_TRUE(names.has_value()) << names.error();
      EXPECT_EQ(*names, *c.names);
    } else {
      ASSERT_FALSE(names.has_value());
      EXPECT_EQ(names.error(), c.message);
    }
  }
}

// ---------------------------------------------------------------- records over a header

TEST(AlignRecord, EachHeaderNameTakesTheFirstFieldOfThatNameOrNull) {
  struct Case {
    std::string_view what;
    Strings header;
    Fields record;
    // Values in the notation of shown(): "i:3" is the integer 3, "t:x" the text x and "null" a
    // Null.
    Strings shown_values;
  };
  // The result is as long as the header, whatever the record holds. With the header name, age,
  // name and the record age = 3, x = 1, both name columns get a Null and x disappears.
  const Case cases[] = {
      {"missing names are Null, others dropped",
       {"name", "age", "name"},
       {{"age", Value::integer(3)}, {"x", Value::integer(1)}},
       {"null", "i:3", "null"}},
      {"header order, not record order",
       {"b", "a"},
       {{"a", Value::integer(1)}, {"b", Value::integer(2)}},
       {"i:2", "i:1"}},
      {"the first field of a repeated name", {"k"}, {{"k", Value::integer(1)}, {"k", Value::integer(2)}}, {"i:1"}},
      {"case counts", {"A", "ab"}, {{"a", Value::integer(1)}, {"a", Value::integer(2)}}, {"null", "null"}},
      {"an empty header", {}, {{"a", Value::integer(1)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fields aligned = align_record_to_header(c.header, c.record);
    // Checked before the loop, which uses one index for both the aligned fields and the header.
    ASSERT_EQ(aligned.size(), c.header.size());
    Strings values;
    for (std::size_t i = 0; i < aligned.size(); ++i) {
      EXPECT_EQ(aligned[i].name, c.header[i]);
      values.push_back(shown(aligned[i].value));
    }
    EXPECT_EQ(values, c.shown_values);
  }
}

// ---------------------------------------------------------------- node parts of spread elements

NodeSet set_of(std::initializer_list<NodeId> nodes) {
  // Fills the sample alone; a test that needs parts assigns them afterwards.
  NodeSet set;
  for (NodeId node : nodes) set.sample.note(NodeRef{node, 1});
  return set;
}

// The last argument of spread_node_parts tells whether the value being spread is a list. With
// true, elements look for a part named by their position, counted from 0; with false, the whole
// set is handed on.
TEST(SpreadNodeParts, AListElementTakesItsNumberedPartOrTheSampleWithFreshParts) {
  // Parts named neither 0, 1 nor 2: every element copies the sample alone.
  NodeSet unnumbered = set_of({5, 6});
  unnumbered.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{{"x", set_of({9})}});
  std::vector<NodeSet> spread = spread_node_parts(unnumbered, 3, true);
  ASSERT_EQ(spread.size(), 3u);
  for (const NodeSet& element : spread) {
    EXPECT_EQ(sampled_nodes(element.sample), (Nodes{5, 6}));
    EXPECT_TRUE(element.parts == nullptr || element.parts->empty());
    // The part "x" describes the value as a whole, so an element must not carry the original part
    // list along with the copied sample.
    EXPECT_NE(element.parts, unnumbered.parts);
  }

  // Numbered parts: the first of each number, its own parts shared; a number
  // without a part falls back to the sample.
  NodeSet inner = set_of({30});
  inner.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{{"y", set_of({31})}});
  NodeSet numbered = set_of({5});
  // Parts are matched by the exact text of the position. Element 1 takes the first "1" with node
  // 11, not the repeat with node 12, and "01" does not count as 1. Element 2 finds no part and
  // gets the sample, node 5.
  numbered.parts = std::make_shared<const std::vector<NodePart>>(
      std::vector<NodePart>{{"1", set_of({11})}, {"0", inner}, {"1", set_of({12})}, {"01", set_of({13})}});
  spread = spread_node_parts(numbered, 3, true);
  ASSERT_EQ(spread.size(), 3u);
  EXPECT_EQ(sampled_nodes(spread[0].sample), (Nodes{30}));
  // Compares pointers: element 0 must hold the very list of the inner set, so that the nested part
  // "y" stays reachable without a copy.
  EXPECT_EQ(spread[0].parts, inner.parts);
  EXPECT_EQ(sampled_nodes(spread[1].sample), (Nodes{11}));
  EXPECT_EQ(sampled_nodes(spread[2].sample), (Nodes{5}));
  EXPECT_TRUE(spread[2].parts == nullptr || spread[2].parts->empty());
}

TEST(SpreadNodeParts, AScalarElementSharesTheWholeNodeSet) {
  NodeSet nodes = set_of({5});
  nodes.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{{"0", set_of({7})}});
  const std::vector<NodeSet> spread = spread_node_parts(nodes, 1, false);
  ASSERT_EQ(spread.size(), 1u);
  EXPECT_EQ(sampled_nodes(spread[0].sample), (Nodes{5}));
  EXPECT_EQ(spread[0].parts, nodes.parts);  // the same list, not its part "0"
  // A count of zero gives no elements, even though a part "0" exists.
  EXPECT_TRUE(spread_node_parts(nodes, 0, true).empty());
}

// ---------------------------------------------------------------- capsae read as values, numbers, lines

class CapsaReadings : public ::testing::Test {
 protected:
  static constexpr NodeId row = 1;
  static constexpr NodeId twelve = 2;

  // Both nodes hang under node 0, which the tests use as a node without a label. The label "12" is
  // there because it also reads as a number, unlike "row".
  CapsaReadings() { source.add(row, 0, "row").add(twelve, 0, "12"); }

  // Member order matters: the frame is set up before the source and is destroyed after it.
  RunFrameScope frame;
  ValueSource source;
};

TEST_F(CapsaReadings, TheTopicElseTheLabelReadsAsNumberAndLine) {
  struct Case {
    std::string_view what;
    Capsa capsa;
    std::optional<double> number;
    std::string line;
  };
  // The line feed inside a text field shows that JSON output escapes it, which keeps the record on
  // one line, while a plain text topic keeps its raw line feed.
  const Value record = Value::record(Fields{{"a", Value::text("x\ny")}, {"b", list_value({Value::integer(1)})}});
  // A missing topic and a Null topic differ. With std::nullopt the label answers, so the node
  // labelled 12 gives 12.0 and "12"; with a present Null the label is not consulted, and the same
  // node gives no number and an empty line. The Boolean case has no number either, although its
  // node has a numeric label.
  const Case cases[] = {
      {"node labelled row", new_capsa(row, std::nullopt), std::nullopt, "row"},
      {"node labelled 12", new_capsa(twelve, std::nullopt), 12.0, "12"},
      {"the root, no label", new_capsa(0, std::nullopt), std::nullopt, ""},
      {"a Null topic hides the label", new_capsa(twelve, Value()), std::nullopt, ""},
      {"a Float topic", new_capsa(row, Value::real(2.5)), 2.5, "2.5"},
      {"a numeric Text topic", new_capsa(row, Value::text("7")), 7.0, "7"},
      {"a Boolean topic", new_capsa(twelve, Value::boolean(true)), std::nullopt, "true"},
      {"a record topic as JSON", new_capsa(row, record), std::nullopt, "{\"a\": \"x\\ny\", \"b\": [1]}"},
      {"a list topic as JSON", new_capsa(row, list_value({Value::text("a"), Value()})), std::nullopt,
       "[\"a\", null]"},
      {"a Text keeps its line feeds", new_capsa(row, Value::text("a\nb")), std::nullopt, "a\nb"},
  };
  std::vector<Capsa> capsae;
  for (const Case& c : cases) capsae.push_back(c.capsa);
  // The whole list is read in one call, and a capsa without a number still takes up a place.
  // Results line up with the input by index, which the loop below relies on.
  const std::vector<std::optional<double>> numbers = capsa_numbers(capsae, source);
  const std::vector<std::string> lines = capsa_lines(capsae, source);
  ASSERT_EQ(numbers.size(), capsae.size());
  ASSERT_EQ(lines.size(), capsae.size());
  for (std::size_t i = 0; i < capsae.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(numbers[i], cases[i].number);
    EXPECT_EQ(lines[i], cases[i].line);
  }
  EXPECT_TRUE(capsa_numbers({}, source).empty());
}

TEST_F(CapsaReadings, AQuantityReadsAsItsMagnitude) {
  // The unit plays no part in the number: 2000 with the unit "m" reads as 2000.0, with no
  // conversion.
  const Capsa capsa = new_capsa(row, Value::quantity(Quantity{2000.0, "m", std::nullopt}));
  const std::vector<std::optional<double>> numbers = capsa_numbers(std::span<const Capsa>(&capsa, 1), source);
  ASSERT_TRUE(numbers.front().has_value());
  EXPECT_DOUBLE_EQ(*numbers.front(), 2000.0);
}

TEST_F(CapsaReadings, TheCapsaValueCopiesTheTopicAndNamesANodeByItsLabel) {
  // Kept in a variable because the topic is compared again after the read: capsa_value must leave
  // it in place and not move the list out of it.
  Capsa valued = new_capsa(row, list_value({Value::integer(1)}));
  const Value copy = capsa_value(valued, source);
  ASSERT_TRUE(copy.is(ValueTag::List));
  EXPECT_EQ(copy.list_handle(), valued.topic->list_handle());  // the list is shared, the topic kept
  EXPECT_EQ(shown(capsa_value(new_capsa(row, std::nullopt), source)), "t:row");
  // A node without a label and a present Null topic both come out as Null, so the value alone does
  // not tell the two apart.
  EXPECT_EQ(shown(capsa_value(new_capsa(0, std::nullopt), source)), "null");
  EXPECT_EQ(shown(capsa_value(new_capsa(row, Value()), source)), "null");
}

// ---------------------------------------------------------------- key rows

class KeyRows : public ::testing::Test {
 protected:
  // The shared tree supplies the nodes n1, n2 and n3, whose property w is 5, 6 and 7 in that
  // order; the expected keys below depend on these values.
  KeyRows() { add_kinds_tree(source); }

  // Holds raw pointers to the fixture's members, so an environment must not be kept beyond the
  // test that made it. The last two pointers are left null.
  StageEnv env() { return StageEnv{&source, &state, nullptr, nullptr}; }

  // The arguments of the first stage of "/x" followed by the stage.
  static Query stage(std::string_view text) {
    // The path "/x" is there because the stage text begins with a pipe and needs a query to
    // follow; the tests use only the stage and never run the path.
    std::optional<Query> query = parse_text("/x " + std::string(text));
    // Covers a failed parse, a query without stages and a first stage that is not a call. It
    // throws because the fatal gtest assertions work only in functions returning void.
    if (!query || query->pipeline.empty() || query->pipeline.front().call() == nullptr) {
      throw std::runtime_error("no call in " + std::string(text));
    }
    // Returns the whole query and not its arguments, since these live inside it. Callers that keep
    // a reference to the arguments must also keep the query in a variable.
    return std::move(*query);
  }

  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

TEST_F(KeyRows, EachCapsaGetsOneKeyPerExpressionInItsOwnScope) {
  const Query query = stage("@| top(3; $ord; $_; ::w; /nowhere)");
  const std::vector<CommandArg>& args = query.pipeline.front().call()->args;
  // Five arguments give four keys: the count 3 is not an expression argument and is passed over,
  // so the keys start at args[1].
  ASSERT_EQ(args.size(), 5u);
  ASSERT_FALSE(std::holds_alternative<ExpressionArg>(args[0].node)) << "the count is no operand";
  // "/nowhere" yields no value at all, so its key is the Null standing for nothing.
  ASSERT_TRUE(eval_operand(source, n1, std::get<ExpressionArg>(args[4].node).expr, EvalEnv{}).empty());

  Context context;
  context.push_back(new_capsa(n1, Value::integer(70)));
  context.push_back(new_capsa(n2, std::nullopt));
  context.push_back(new_capsa(n3, std::nullopt));
  // A register on one capsa lets the end of the test show that the rows receive the capsae with
  // their contents and not just their anchors.
  context[2].registers.push_back(Register{{}, std::string("r"), Value::integer(1), n3, 1});

  // The context is moved in and must not be read afterwards; the capsae come back inside the rows,
  // in the same order.
  const std::vector<KeyRow> rows = capsa_key_values(source, args, env(), std::move(context));
  ASSERT_EQ(rows.size(), 3u);
  // The columns are $ord, $_, ::w and /nowhere. The ordinal counts the capsae from 1 across the
  // context, so it differs per row although each key is evaluated for one capsa at a time.
  const std::vector<Strings> keys = {
      {"i:1", "i:70", "i:5", "null"},   // a value capsa: its value is the topic, its node still answers ::w
      {"i:2", "null", "i:6", "null"},   // a node capsa: no topic, the node's w
      {"i:3", "null", "i:7", "null"},
  };
  const Nodes anchors = {n1, n2, n3};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown(rows[i].keys), keys[i]);
    EXPECT_EQ(rows[i].capsa.anchor, anchors[i]);
  }
  // The capsae are carried over whole.
  EXPECT_EQ(shown(*rows[0].capsa.topic), "i:70");
  ASSERT_EQ(rows[2].capsa.registers.size(), 1u);
  EXPECT_EQ(rows[2].capsa.registers.front().name, "r");
}

TEST_F(KeyRows, NoExpressionArgumentGivesEmptyKeysAndNoCapsaNoRows) {
  // Neither a literal nor a span is an expression, so no keys result, but there is still one row
  // for each capsa. A caller can count on the rows matching the context.
  std::vector<CommandArg> args;
  args.push_back(CommandArg{LiteralArg{Value::integer(3)}});
  args.push_back(CommandArg{SpanArg{1, 2}});
  Context context;
  context.push_back(new_capsa(n1, std::nullopt));
  context.push_back(new_capsa(n2, std::nullopt));
  const std::vector<KeyRow> rows = capsa_key_values(source, args, env(), std::move(context));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].keys.empty());
  EXPECT_TRUE(rows[1].keys.empty());

  // The reverse case: a key expression is present, but an empty context gives no rows.
  const Query keyed = stage("@| group(::w)");
  EXPECT_TRUE(capsa_key_values(source, keyed.pipeline.front().call()->args, env(), Context{}).empty());
}

// ---------------------------------------------------------------- property records

TEST(NodePropertyRecord, EveryNameGivesOneFieldInOrderNullWhenMissing) {
  RunFrameScope frame;
  ValueSource source;
  add_kinds_tree(source);
  source.set_property(n1, "a", Value::integer(1)).set_property(n1, "b", Value::text("x"));
  const Capsa capsa = new_capsa(n1, Value::integer(99));  // the node is read, not the topic
  const Strings names = {"a", "b", "a", "missing"};
  // Names are not reduced to distinct ones, so "a" yields two equal fields. The source has no
  // value for "missing", and its field is kept with a Null, so positions in the result match
  // positions in names.
  const Fields fields = node_property_record(source, capsa, names);
  ASSERT_EQ(fields.size(), 4u);
  Strings values;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].name, names[i]);
    values.push_back(shown(fields[i].value));
  }
  EXPECT_EQ(values, (Strings{"i:1", "t:x", "i:1", "null"}));
  EXPECT_TRUE(node_property_record(source, capsa, {}).empty());
}

// ---------------------------------------------------------------- element names and node-list markup

TEST(ElementName, AValidLabelStaysAndAnythingElseIsItem) {
  struct Case {
    std::string_view label;
    bool valid;
  };
  // A name begins with a letter or an underscore; digits, '-', '.' and ':' are accepted only after
  // that, so "ns:tag" passes and ":x" does not. The one literal written in two pieces is split
  // because 'a' is a hex digit and would otherwise be read as part of the escape before it.
  const Case cases[] = {
      {"row", true},
      {"title", true},
      {"_x", true},
      {"ns:tag", true},
      {"a-1.b", true},
      {"\xd0\xb8\xd0\xbc\xd1\x8f", true},   // Cyrillic letters
      {"\xce\xb1\xce\xb2", true},           // Greek letters
      {"x\xc2\xb2", true},                  // a superscript two is a number (No)
      {"a\xd9\xa3", true},                  // an Arabic-Indic digit (Nd)
      {"", false},
      {"2x", false},
      {"12", false},
      {"-x", false},
      {".x", false},
      {":x", false},
      {"\xd9\xa3" "a", false},              // a digit cannot begin a name
      {"a b", false},
      {"a\xe2\x82\xac", false},             // a currency sign is no letter
      {"a\xff", false},                     // invalid UTF-8
      {"a\xc3", false},                     // a truncated sequence
      {"\xed\xa0\x80", false},              // an encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    EXPECT_EQ(is_xml_element_name(c.label), c.valid);
    // The fallback must agree with the check above: a valid label comes back unchanged, and any
    // other, the empty one included, is replaced as a whole and not repaired.
    EXPECT_EQ(xml_element_name(c.label), c.valid ? std::string(c.label) : "item");
  }
}

TEST(NodeMarkup, NodesAreWrittenOneAfterAnotherUnderTheirElementNames) {
  RunFrameScope frame;
  TreeSource source;
  // Nodes 2, 3 and 4 have an invalid, an empty and a missing label, three different ways to end up
  // as "item".
  source.add(1, 0, "row").add(2, 0, "2x").add(3, 0, "").add(4, 0, std::nullopt).add(5, 0, "\xc3\xa9lan");
  // One marker per (node, element name): the real writer comes with the markup renderer.
  int writes = 0;
  // The writer appends to the shared output string instead of returning text, so the order of the
  // calls is the order of the markup. The counter is captured by reference so that the test can
  // read it afterwards.
  const MarkupWriter marker = [&writes](const Adapter&, NodeId node, std::string_view name, std::string& out) {
    ++writes;
    out += "<" + std::string(name) + "#" + std::to_string(node) + ">";
  };
  // Node 1 is listed twice and must be written twice: the list is followed as given, without
  // removing repeats.
  const std::vector<NodeId> nodes = {1, 2, 3, 4, 5, 1};
  EXPECT_EQ(concat_node_markup(source, nodes, marker), "<row#1><item#2><item#3><item#4><\xc3\xa9lan#5><row#1>");
  EXPECT_EQ(writes, 6);
  EXPECT_EQ(concat_node_markup(source, {}, marker), "");
  // Still 6, so an empty list does not reach the writer at all.
  EXPECT_EQ(writes, 6);
}

}  // namespace
}  // namespace nilvo
