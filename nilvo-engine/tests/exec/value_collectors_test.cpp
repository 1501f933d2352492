// The collectors and small passes the evaluator shares: a node as a record,
// the capsae handed to a command outside the engine, the properties a markup
// writer keeps, the children's texts, the literal texts of a call, the group
// stamp of the keyed commands and the values the aggregates gather.

#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::RunFrameScope;
using testing::TreeSource;
using Strings = std::vector<std::string>;

// A tree whose nodes carry an own value and a property list.
class RecordSource final : public TreeSource {
 public:
  // A node without an entry has no value at all, which is not the same as an entry holding Null;
  // the tests use both.
  std::optional<Value> default_value(NodeId node) const override {
    auto it = values.find(node);
    return it == values.end() ? std::nullopt : std::optional<Value>(it->second);
  }
  std::vector<Field> properties(NodeId node) const override {
    auto it = props.find(node);
    return it == props.end() ? std::vector<Field>{} : it->second;
  }

  // Filled directly by the tests and keyed by node id, apart from the tree itself, so a node may
  // have a value, properties, both or neither.
  std::map<NodeId, Value> values;
  std::map<NodeId, std::vector<Field>> props;
};

// Each value's text as a result line shows it: scalars as displayed (Null
// empty), records and lists as literals.
Strings texts_of(const std::vector<Value>& values) {
  Strings out;
  for (const Value& v : values) out.push_back(value_to_text(v));
  return out;
}

TEST(NodeRecords, NameTextThenTheProperties) {
  RecordSource source;
  source.add(1, 0, "city").add(2, 0, std::nullopt).add(3, 0, "empty").add(4, 0, "both");
  source.values[1] = Value::text("Oslo");
  // The record's own name and text come first. As "Oslo" already fills the text, the properties
  // "name" and "text" are both dropped, and "pop" and "id" follow in their order.
  source.props[1] = {{"name", Value::text("dropped")}, {"pop", Value::integer(7)}, {"text", Value::text("late")},
                     {"id", Value::text("o")}};
  // No own value: the first "text" property fills it, a second is dropped.
  source.props[2] = {{"text", Value::text("first")}, {"k", Value::boolean(true)}, {"text", Value::text("second")}};
  // An own Null value is no text either.
  source.values[4] = Value::null();
  // The property fills the text with its value as it is, so the Integer 5 is not turned into a
  // Text.
  source.props[4] = {{"text", Value::integer(5)}};
  struct Case {
    NodeId node;
    const char* record;
  };
  const std::vector<Case> cases = {
      {1, R"(%(name = "city"; text = "Oslo"; pop = 7; id = "o"))"},
      {2, R"(%(name = null; text = "first"; k = true))"},
      {3, R"(%(name = "empty"; text = null))"},
      {4, R"(%(name = "both"; text = 5))"},
  };
  // Node 3 has neither value nor properties, and its record still holds name and text, the latter
  // null.
  for (const Case& c : cases) EXPECT_EQ(value_to_text(node_as_record(source, c.node)), c.record) << c.node;
}

TEST(NodeRecords, CapsaeWithoutTopicGiveTheirNodesRecord) {
  RecordSource source;
  source.add(1, 0, "item");
  source.values[1] = Value::integer(3);
  source.props[1] = {{"id", Value::text("x")}};
  std::vector<Capsa> capsae;
  capsae.push_back(new_capsa(0, Value::text("a")));
  capsae.push_back(new_capsa(1, std::nullopt));
  capsae.push_back(new_capsa(1, Value::null()));  // a present Null topic is the value
  // The first capsa gives its topic, the second the record of its node, and the third its Null,
  // which shows as an empty text. The third has the same anchor as the second, so a Null topic
  // taken for a missing one would give the record twice.
  EXPECT_EQ(texts_of(library_input_values(capsae, source)),
            (Strings{"a", R"(%(name = "item"; text = 3; id = "x"))", ""}));
  EXPECT_TRUE(library_input_values({}, source).empty());
  // The query-tree commands read the node's name instead.
  EXPECT_EQ(capsa_value(capsae[1], source).as_text(), "item");
}

TEST(MarkupProperties, ChildLabelsHideTheirProperties) {
  // Labels has one entry for each child, nullopt for a child without a label. Kept lists the
  // property names left over, in their first order.
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> labels;
    Strings kept;
  };
  const std::vector<Case> cases = {
      {"a child labelled id", {std::string("id")}, {"kind", "x"}},
      {"an unlabelled child", {std::nullopt}, {"id", "kind", "x"}},
      {"no children", {}, {"id", "kind", "x"}},
      {"several children, repeats", {std::string("x"), std::nullopt, std::string("x"), std::string("kind")}, {"id"}},
      {"labels compare byte for byte", {std::string("ID"), std::string("kind ")}, {"id", "kind", "x"}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because drop_child_named_properties changes the list in place. The
    // Null value of "x" plays no part: only names decide what is dropped.
    Fields properties = {{"id", Value::integer(1)}, {"kind", Value::text("k")}, {"x", Value::null()}};
    drop_child_named_properties(properties, c.labels);
    Strings names;
    for (const Field& field : properties) names.push_back(field.name);
    EXPECT_EQ(names, c.kept) << c.name;
  }
}

TEST(FieldPasses, TheFirstFieldOfTheNameIsTaken) {
  const Fields fields = {{"a", Value::integer(1)}, {"b", Value::integer(2)}, {"a", Value::integer(3)}};
  std::optional<Field> taken = take_field_named(fields, "a");
  ASSERT_TRUE(taken.has_value());
  // The name "a" occurs twice, with 1 and 3; the first wins. Names are compared with case, so "A"
  // finds nothing.
  EXPECT_EQ(taken->value.as_int(), 1);
  EXPECT_FALSE(take_field_named(fields, "A").has_value());
  EXPECT_FALSE(take_field_named({}, "a").has_value());
  // The member of a record reads by the same rule.
  EXPECT_EQ(member_of_value(Value::record(fields), "a").as_int(), 1);
}

TEST(ChildTexts, EmptyAndMissingTextsAreLeftOut) {
  RecordSource source;
  source.add(1, 0, "a").add(2, 0, "b").add(3, 0, "c").add(4, 0, "d").add(5, 0, "e");
  source.values[1] = Value::text("one");
  source.values[2] = Value::text("");
  source.values[4] = Value::integer(4);
  source.values[5] = Value::null();
  const std::vector<NodeId> children = {1, 2, 3, 4, 5};
  // Of five children two give a text. Node 2 has an empty one, node 3 no value and node 5 Null,
  // while the Integer of node 4 is given as "4".
  EXPECT_EQ(children_texts(source, children), (Strings{"one", "4"}));
  const std::vector<NodeId> blank = {2, 3, 5};
  EXPECT_TRUE(children_texts(source, blank).empty());
}

std::vector<CommandArg> arguments_of(std::vector<Value> literals, bool with_expression) {
  std::vector<CommandArg> args;
  for (Value& v : literals) args.push_back(CommandArg{LiteralArg{std::move(v)}});
  // A Text inside an expression, always placed last. It is there to show that the readers take
  // literal arguments only, even where an expression would give a text.
  if (with_expression) args.push_back(CommandArg{ExpressionArg{Expr(ExprLiteral{Value::text("not a literal")})}});
  return args;
}

TEST(LiteralTexts, OnlyTextLiteralsInOrder) {
  const std::vector<CommandArg> mixed =
      arguments_of({Value::text("a"), Value::integer(2), Value::null(), Value::text(""), Value::text("b")}, true);
  // An empty Text is still a literal text and is kept, unlike in the children's texts. The
  // Integer, the Null and the expression are left out.
  EXPECT_EQ(literal_text_arguments(mixed), (Strings{"a", "", "b"}));
  // The views point into the arguments, so mixed has to stay alive and unchanged while they are
  // used. The third view belongs to argument 4, since the skipped arguments still count there.
  const std::vector<std::string_view> views = literal_text_argument_views(mixed);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[2], "b");
  EXPECT_EQ(views[2].data(), std::get<LiteralArg>(mixed[4].node).value.as_text().data());  // a view, not a copy
  EXPECT_EQ(literal_text_arguments_if_any(mixed), (Strings{"a", "", "b"}));

  // A call of numbers only has no literal texts; the wrapper answers none.
  const std::vector<CommandArg> numbers = arguments_of({Value::integer(1), Value::real(2.5)}, true);
  EXPECT_TRUE(literal_text_arguments(numbers).empty());
  // With no literal text the wrapper gives nullopt rather than an empty list, so a caller can tell
  // the two apart without checking the size.
  EXPECT_EQ(literal_text_arguments_if_any(numbers), std::nullopt);
  EXPECT_EQ(literal_text_arguments_if_any({}), std::nullopt);
}

TEST(GroupStamps, EveryMemberCarriesTheWordAndTheStageOrdinal) {
  RunFrameScope frame;
  // The ordinal is the sum of both numbers plus one: 2 + 4 + 1 = 7, and 0 + 0 + 1 = 1 further
  // down.
  set_stage_ordinal(2, 4);  // the seventh stage
  std::vector<KeyRow> members;
  for (NodeId node : {NodeId{5}, NodeId{6}, NodeId{7}}) members.push_back(KeyRow{new_capsa(node, std::nullopt), {}});
  // Only the middle member has a key, so a key that was lost or given to another member would
  // show.
  members[1].keys.push_back(Value::integer(9));
  const std::vector<StampedMember> stamped = stamp_stage_ordinal(std::move(members), "grp");
  ASSERT_EQ(stamped.size(), 3u);
  for (std::size_t i = 0; i < stamped.size(); ++i) {
    // Anchors 5, 6 and 7 come back in the order they went in.
    EXPECT_EQ(stamped[i].entry.capsa.anchor, NodeId{5} + i);
    EXPECT_EQ(stamped[i].word, "grp");
    EXPECT_EQ(stamped[i].stage_ordinal, 7u);
  }
  EXPECT_EQ(stamped[1].entry.keys.size(), 1u);
  set_stage_ordinal(0, 0);
  EXPECT_EQ(stamp_stage_ordinal({KeyRow{new_capsa(1, std::nullopt), {}}}, "").front().stage_ordinal, 1u);
  EXPECT_TRUE(stamp_stage_ordinal({}, "grp").empty());
}

TEST(AggregateValues, DurationsNumbersAndReferences) {
  const std::vector<Value> durations = {Value::integer(1), Value::real(2.5), Value::duration(Duration{1, 0})};
  const std::optional<std::vector<SecondsNanos>> read = values_as_durations(durations);
  ASSERT_TRUE(read.has_value());
  // Plain numbers count as seconds: the Integer 1 becomes {1, 0}, and 2.5 splits into 2 seconds
  // and 500000000 nanoseconds.
  EXPECT_EQ(*read, (std::vector<SecondsNanos>{{1, 0}, {2, 500000000}, {1, 0}}));
  std::vector<Value> with_boolean = durations;
  with_boolean.push_back(Value::boolean(true));
  // One value that is neither number nor duration voids the whole answer instead of being skipped.
  // No values at all give an empty list, not nullopt.
  EXPECT_EQ(values_as_durations(with_boolean), std::nullopt);
  EXPECT_EQ(values_as_durations({}), std::vector<SecondsNanos>{});

  const std::vector<Value> mixed = {Value::text("4.5"), Value::text("four"), Value::null(), Value::integer(3),
                                    Value::boolean(true), Value::real(-1)};
  // A Text that reads as a number counts, so "4.5" is taken. "four", the Null and the Boolean are
  // passed over without voiding the rest.
  EXPECT_EQ(numeric_values(mixed), (std::vector<double>{4.5, 3, -1}));

  const std::vector<std::optional<double>> optional = {1.0, std::nullopt, 3.0, std::nullopt};
  EXPECT_EQ(present_numbers(optional), (std::vector<double>{1, 3}));

  const std::vector<const Value*> kept = non_null_values(mixed);
  ASSERT_EQ(kept.size(), 5u);
  // The result points into mixed instead of copying it. Only the Null at index 2 is left out, so
  // the third pointer leads to index 3.
  EXPECT_EQ(kept[2], &mixed[3]);
  EXPECT_TRUE(quantity_values(mixed).empty());
}

TEST(AggregateValues, CellsInRowOrder) {
  const std::vector<std::vector<Value>> rows = {{Value::integer(1), Value::integer(2)},
                                                {Value::integer(3), Value::integer(4)}};
  // The cells of one row are all given before those of the next; by columns the order would be 1,
  // 3, 2, 4.
  EXPECT_EQ(texts_of(table_cells_in_row_order(rows)), (Strings{"1", "2", "3", "4"}));
  const std::vector<std::vector<Value>> empty_rows = {{}, {}};
  EXPECT_TRUE(table_cells_in_row_order(empty_rows).empty());
  EXPECT_TRUE(table_cells_in_row_order({}).empty());
}

TEST(AggregateValues, ZScoresTakeOnlyThePresentNumbers) {
  const std::vector<std::optional<double>> numbers = {2.0, std::nullopt, 4.0};
  const std::vector<Value> scores = standard_scores(numbers, false);
  ASSERT_EQ(scores.size(), 3u);
  // The mean of 2 and 4 is 3 and the squared distances are 1 and 1. Divided by the count of 2 they
  // give a deviation of 1, hence exactly -1 and 1. Dividing by one less than the count would give
  // about -0.71 and 0.71.
  EXPECT_EQ(scores[0].as_float(), -1.0);
  // The missing number does not enter the mean but keeps its place as Null, so the scores line up
  // with the input.
  EXPECT_TRUE(scores[1].is_null());
  EXPECT_EQ(scores[2].as_float(), 1.0);
  const std::vector<std::optional<double>> one = {2.0, std::nullopt};
  // A single number has no spread to divide by, so its score is Null as well, and the result is
  // still as long as the input.
  for (const Value& score : standard_scores(one, false)) EXPECT_TRUE(score.is_null());
  EXPECT_EQ(standard_scores(one, false).size(), 2u);
}

}  // namespace
}  // namespace nilvo
