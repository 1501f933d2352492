// The streams inside the context stages, called directly: what each capsa
// contributes (shifted values, window members, outline and timeline entries,
// measure pairs) and how the results are written back.

#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace context_streams {
namespace {

using nilvo::testing::add_kinds_tree;
using nilvo::testing::n1;
using nilvo::testing::n2;
using nilvo::testing::n3;
using nilvo::testing::n4;
using nilvo::testing::node_a;
using nilvo::testing::node_capsae;
using nilvo::testing::Nodes;
using nilvo::testing::parse_operand;
using nilvo::testing::ParsedOperand;
using nilvo::testing::RunFrameScope;
using nilvo::testing::sampled_nodes;
using nilvo::testing::Stages;
using nilvo::testing::stages_of;
using nilvo::testing::Strings;
using nilvo::testing::take_frame_error;
using nilvo::testing::ValueSource;

Value int_of(std::int64_t n) { return Value::integer(n); }
Value text_of(std::string s) { return Value::text(std::move(s)); }

// The display text of a value, lists and records in their literal form.
std::string value_text(const Value& value) {
  if (value.is(ValueTag::List) || value.is(ValueTag::Record)) return record_or_list_to_text(value);
  return value.is_null() ? "null" : display_text(value);
}

Strings topic_texts(const Context& context) {
  Strings out;
  for (const Capsa& capsa : context) out.push_back(capsa.topic ? value_text(*capsa.topic) : "<node>");
  return out;
}

Context holding(std::vector<Value> values) {
  Context context;
  for (std::size_t i = 0; i < values.size(); ++i) context.push_back(new_capsa(100 + i, std::move(values[i])));
  return context;
}

class ContextStreams : public ::testing::Test {
 protected:
  ContextStreams() {
    add_kinds_tree(source);
    source.add(n4, node_a, std::nullopt);  // a node without a label
    set_stage_ordinal(4, 0);               // the running stage is 5
  }

  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  RunFrameScope frame;
  ValueSource source;
};

// ---------------------------------------------------------------- shift

TEST_F(ContextStreams, ShiftedValuesComeFromTheDonorInThePartition) {
  // Keys x, y, x, y and none (node 70 has no k), over the topics 1..5.
  Context context = node_capsae({n1, n2, n3, n4, 70});
  const char* keys[] = {"x", "y", "x", "y"};
  for (std::size_t k = 0; k < context.size(); ++k) {
    if (k < 4) source.set_property(context[k].anchor, "k", text_of(keys[k]));
    context[k].topic = int_of(static_cast<std::int64_t>(k) + 1);
  }
  ParsedOperand key = parse_operand("::k");
  const ContextPartitions keyed = partition_context(context, &key.operand(), env());
  ASSERT_EQ(keyed.partitions.size(), 3u) << "the missing key stands alone";

  struct Row {
    std::int64_t distance;
    bool keyed;
    Strings want;
  };
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const Row rows[] = {
      {1, true, {"null", "null", "1", "2", "null"}},
      {-1, true, {"3", "4", "null", "null", "null"}},
      {5, false, {"null", "null", "null", "null", "null"}},
      {min, false, {"null", "null", "null", "null", "null"}},
      {0, true, {"1", "2", "3", "4", "5"}},
  };
  const ContextPartitions whole = partition_context(context, nullptr, env());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.distance);
    std::vector<ShiftedValue> values = shifted_values(row.keyed ? keyed : whole, row.distance, context, source);
    Strings got;
    for (const ShiftedValue& value : values) got.push_back(value_text(value.value));
    EXPECT_EQ(got, row.want);
  }
}

TEST_F(ContextStreams, ANodeDonorGivesItsLabelAndItsOwnSample) {
  Context context = node_capsae({n1, n4, n2});
  context[2].piped.push_back(new_capsa(n3, std::nullopt));
  const ContextPartitions whole = partition_context(context, nullptr, env());
  Context out = finish_shift(context, shifted_values(whole, 1, context, source));
  EXPECT_EQ(topic_texts(out), (Strings{"null", "n1", "null"})) << "an unlabelled donor gives Null";
  EXPECT_TRUE(out[0].nodes.sample.empty());
  ASSERT_EQ(out[1].nodes.sample.refs().size(), 1u);
  EXPECT_EQ(out[1].nodes.sample.refs()[0], (NodeRef{n1, 5}));
  EXPECT_EQ(out[1].anchor, n4) << "the receiver stays where it stood";
  EXPECT_EQ(out[2].nodes.sample.refs()[0], (NodeRef{n4, 5}));
  EXPECT_TRUE(out[2].piped.empty()) << "a group's members go";
}

TEST_F(ContextStreams, WritersRefuseAResultCountThatDiffersFromTheContext) {
  EXPECT_THROW(finish_shift(holding({int_of(1), int_of(2)}), std::vector<ShiftedValue>(1)), std::logic_error);
  EXPECT_THROW(finish_zscore(holding({int_of(1)}), {}), std::logic_error);
  EXPECT_THROW(finish_window(holding({int_of(1)}), std::vector<std::vector<Capsa>>(2), source), std::logic_error);
  EXPECT_THROW(finish_outline(holding({int_of(1)}), std::vector<OutlineEntry>(1), {}, true, false),
               std::logic_error);
  EXPECT_THROW(finish_timeline(holding({int_of(1)}), std::vector<TimelineEntry>(1), std::vector<ResolvedTime>(2)),
               std::logic_error);
  EXPECT_TRUE(finish_shift({}, {}).empty());
}

// ---------------------------------------------------------------- zscore and the result rule

TEST_F(ContextStreams, TheResultRuleSettlesOnlyNodeCapsae) {
  Context context = holding({int_of(1)});
  context[0].nodes = node_set_of_node(n3, 2);
  context[0].piped.push_back(new_capsa(n1, std::nullopt));
  context.push_back(new_capsa(n2, std::nullopt));
  context[1].nodes = node_set_of_node(n1, 1);  // replaced: a node capsa stands for its node
  const Context out = finish_zscore(std::move(context), {Value::real(-1), Value::real(1)});
  EXPECT_EQ(topic_texts(out), (Strings{"-1", "1"}));
  EXPECT_EQ(out[0].nodes.sample.refs()[0], (NodeRef{n3, 2})) << "a value capsa keeps its sample";
  EXPECT_TRUE(out[0].piped.empty());
  ASSERT_EQ(out[1].nodes.sample.refs().size(), 1u);
  EXPECT_EQ(out[1].nodes.sample.refs()[0], (NodeRef{n2, 5}));
}

// ---------------------------------------------------------------- window

TEST_F(ContextStreams, WindowMembersAndTheirParts) {
  EXPECT_EQ(window_member_values(node_capsae({n1, n4}), source).at(1).is_null(), true);
  EXPECT_EQ(window_member_values(node_capsae({n1, n4}), source).at(0).as_text(), "n1");

  // window(1..2) over three: the last capsa's window is empty.
  Context three = holding({int_of(1), int_of(2), int_of(3)});
  three[2].piped.push_back(new_capsa(n1, std::nullopt));
  std::vector<std::vector<Capsa>> windows = {{three[1], three[2]}, {three[2]}, {}};
  const Context out = finish_window(std::move(three), std::move(windows), source);
  EXPECT_EQ(topic_texts(out), (Strings{"@(2; 3)", "@(3)", "@()"}));
  EXPECT_TRUE(out[2].nodes.sample.empty());
  EXPECT_TRUE(out[2].nodes.parts == nullptr || out[2].nodes.parts->empty());
  EXPECT_TRUE(out[2].piped.empty());
  ASSERT_EQ(out[0].piped.size(), 2u);
  EXPECT_EQ(out[0].piped.capsae()[1].piped.size(), 1u) << "a member keeps its own members";

  // Nine distinct node members: eight sampled, one counted beyond.
  std::vector<NodeId> nine;
  for (NodeId node = 60; node < 69; ++node) nine.push_back(node);
  Context one = holding({int_of(0)});
  const Context wide = finish_window(std::move(one), {node_capsae(nine)}, source);
  EXPECT_EQ(sampled_nodes(wide[0].nodes.sample), (Nodes{60, 61, 62, 63, 64, 65, 66, 67}));
  EXPECT_EQ(wide[0].nodes.sample.further(), 1u);
  ASSERT_TRUE(wide[0].nodes.parts);
  ASSERT_EQ(wide[0].nodes.parts->size(), 9u);
  EXPECT_EQ((*wide[0].nodes.parts)[8].name, "8");
  EXPECT_EQ((*wide[0].nodes.parts)[8].nodes.sample.refs()[0], (NodeRef{68, 5}));
}

// ---------------------------------------------------------------- outline and number

std::string entry_text(const OutlineEntry& entry) {
  return (entry.level ? std::to_string(*entry.level) : std::string("none")) + " '" + entry.title + "'";
}

Value with_depth(Value depth) { return Value::record(Fields{{"depth", std::move(depth)}, {"title", text_of("t")}}); }

TEST_F(ContextStreams, OutlineEntriesFromFieldsValuesAndExpressions) {
  Context records = holding({
      Value::record(Fields{{"depth", int_of(2)}, {"title", text_of("B")}}),
      with_depth(text_of("3")),
      with_depth(text_of("3.9")),
      with_depth(Value::real(-2.5)),
      with_depth(text_of("x")),
      with_depth(Value::boolean(true)),
      with_depth(Value::quantity(Quantity{4.7, "m", std::nullopt})),
      Value::record(Fields{{"depth", int_of(1)}, {"depth", int_of(9)}, {"title", list_value({int_of(1), text_of("a")})}}),
  });
  Strings got;
  for (const OutlineEntry& entry : outline_entries(records, {}, true, env())) got.push_back(entry_text(entry));
  EXPECT_EQ(got, (Strings{"2 'B'", "3 't'", "3 't'", "-2 't'", "none 't'", "none 't'", "4 't'",
                          "1 '" + display_text(list_value({int_of(1), text_of("a")})) + "'"}));

  // Node capsae have no fields; "number" reads the capsa value itself.
  got.clear();
  for (const OutlineEntry& entry : outline_entries(node_capsae({n1, n2}), {}, true, env())) got.push_back(entry_text(entry));
  EXPECT_EQ(got, (Strings{"none ''", "none ''"}));
  got.clear();
  for (const OutlineEntry& entry : outline_entries(holding({int_of(5), int_of(3), int_of(7)}), {}, false, env()))
    got.push_back(entry_text(entry));
  EXPECT_EQ(got, (Strings{"5 ''", "3 ''", "7 ''"}));

  // The expressions see ordinals 1 to n; a third one is never read.
  ParsedOperand ordinal = parse_operand("$ord");
  ParsedOperand nothing = parse_operand("::none");
  const std::vector<const Expr*> expressions = {&ordinal.operand(), &nothing.operand(), &nothing.operand()};
  got.clear();
  for (const OutlineEntry& entry : outline_entries(node_capsae({n1, n2, n3}), expressions, true, env()))
    got.push_back(entry_text(entry));
  EXPECT_EQ(got, (Strings{"1 ''", "2 ''", "3 ''"}));
  EXPECT_EQ(source.property_asks("none"), 3);
  EXPECT_TRUE(outline_entries({}, expressions, true, env()).empty());
  EXPECT_EQ(source.property_asks("none"), 3) << "an empty context evaluates nothing";
}

TEST_F(ContextStreams, OutlineLinesAndNumbers) {
  const std::vector<std::optional<std::int64_t>> levels = {1, 2, 2, 1, 3};
  const char* titles[] = {"A", "B", "C", "D", "E"};
  std::vector<OutlineEntry> entries;
  for (std::size_t k = 0; k < levels.size(); ++k) entries.push_back(OutlineEntry{levels[k], titles[k]});

  struct Row {
    bool is_outline;
    bool numbered;
    Strings want;
  };
  const Row rows[] = {
      {false, false, {"1", "1.1", "1.2", "2", "2.1.1"}},
      {true, false, {"A", "  B", "  C", "D", "    E"}},
      {true, true, {"1 A", "  1.1 B", "  1.2 C", "2 D", "    2.1.1 E"}},
  };
  for (const Row& row : rows) {
    Context context = node_capsae({n1, n2, n3, n1, n2});
    context[1].piped.push_back(new_capsa(n3, std::nullopt));
    const Context out = finish_outline(std::move(context), entries, outline_numbers(levels), row.is_outline, row.numbered);
    EXPECT_EQ(topic_texts(out), row.want);
    EXPECT_EQ(out[1].nodes.sample.refs()[0], (NodeRef{n2, 5})) << "a node capsa gets its own node";
    EXPECT_TRUE(out[1].piped.empty());
  }

  // "number" over 5, 3, 7; over values without a level; a level-less capsa after 1 and 1.1.
  const auto numbers_of = [](std::vector<std::optional<std::int64_t>> given) {
    Strings out;
    for (OutlineNumber& number : outline_numbers(given)) out.push_back(number.number);
    return out;
  };
  EXPECT_EQ(numbers_of({5, 3, 7}), (Strings{"1.1.1", "2", "2.1.1.1.1"}));
  EXPECT_EQ(numbers_of({std::nullopt, std::nullopt, std::nullopt}), (Strings{"1", "2", "3"}));
  EXPECT_EQ(numbers_of({1, 2, std::nullopt}), (Strings{"1", "1.1", "2"}));
}

TEST_F(ContextStreams, AnOutlineSpreadOverSixtyFourLevelsIsRefused) {
  Stages stages = stages_of("/a @| outline($_; $_)");
  const Context out = number_outline_command(*stages.at(0).call(), holding({int_of(1), int_of(70)}), env());
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(take_frame_error(), "outline: level 70 is more than 64 levels below the shallowest (1)");
}

// ---------------------------------------------------------------- timeline

std::string timeline_entry_text(const TimelineEntry& entry) {
  return value_text(entry.time) + (entry.anchor ? " @ " + value_text(*entry.anchor) : "");
}

Strings timeline_texts(const std::vector<TimelineEntry>& entries) {
  Strings out;
  for (const TimelineEntry& entry : entries) out.push_back(timeline_entry_text(entry));
  return out;
}

TEST_F(ContextStreams, TimelineEntries) {
  const Context dates = holding({text_of("2024-05-12"), text_of("+P1D")});
  EXPECT_EQ(timeline_texts(timeline_entries(dates, {}, env())), (Strings{"2024-05-12", "+P1D"}));
  EXPECT_EQ(timeline_texts(timeline_entries(node_capsae({n1, n4}), {}, env())), (Strings{"n1", "null"}));

  struct Row {
    const char* stage;
    Strings want;
  };
  const Row rows[] = {
      {"timeline($_; \"2024-01-01\")", {"2024-05-12 @ 2024-01-01", "+P1D @ 2024-01-01"}},
      {"timeline($_; ::none)", {"2024-05-12 @ null", "+P1D @ null"}},  // a present Null anchor
      {"timeline(::none)", {"null", "null"}},                          // one expression: no anchor
      {"timeline(\"forward\"; $_)", {"forward @ 2024-05-12", "forward @ +P1D"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stage);
    Stages stages = stages_of(std::string("/a @| ") + row.stage);
    EXPECT_EQ(timeline_texts(timeline_entries(dates, stages.at(0).call()->args, env())), row.want);
  }
  const int asks = source.property_asks("none");
  Stages stages = stages_of("/a @| timeline(::none; ::none)");
  EXPECT_TRUE(timeline_entries({}, stages.at(0).call()->args, env()).empty());
  EXPECT_EQ(source.property_asks("none"), asks) << "an empty context evaluates nothing";
}

TEST_F(ContextStreams, TimelineRecordsFromResolvedTimes) {
  const Period may12 = value_as_period(text_of("2024-05-12")).value();
  Context context = holding({text_of("2024-05-12"),
                             Value::record(Fields{{"when", int_of(1)}, {"a", int_of(2)}, {"from", int_of(3)}}),
                             text_of("soon"), text_of("+P1D")});
  context.push_back(new_capsa(n1, std::nullopt));
  std::vector<TimelineEntry> entries;
  for (const Capsa& capsa : context) entries.push_back(TimelineEntry{capsa_value(capsa, source), std::nullopt});
  std::vector<ResolvedTime> times = {{may12, std::nullopt}, {may12, 0}, {std::nullopt, std::nullopt}, {may12, 3},
                                     {std::nullopt, std::nullopt}};
  const Context out = finish_timeline(std::move(context), std::move(entries), std::move(times));
  const std::string when = display_text(Value::period(may12));
  EXPECT_EQ(topic_texts(out),
            (Strings{"%(value = \"2024-05-12\"; when = " + when + "; from = null)",
                     "%(a = 2; when = " + when + "; from = 0)", "%(value = \"soon\"; when = null; from = null)",
                     "%(value = \"+P1D\"; when = " + when + "; from = 3)",
                     "%(value = \"n1\"; when = null; from = null)"}));
  EXPECT_EQ(out[4].nodes.sample.refs()[0], (NodeRef{n1, 5}));
}

// ---------------------------------------------------------------- measure pairs

TEST_F(ContextStreams, PairsSkipWithoutReadingTheSecondAndKeepOrdinals) {
  // v: 1, absent, 3, "" ; w: 5, 6, 7, "" over n1, n2, n3 and a fourth node.
  source.set_property(n4, "v", text_of("3")).set_property(n4, "w", text_of(""));
  ParsedOperand v = parse_operand("::v");
  ParsedOperand w = parse_operand("::w");
  ParsedOperand ordinal = parse_operand("$ord");
  const Context context = node_capsae({n1, n2, n3, n4});

  const auto labels = label_pairs(context, v.operand(), w.operand(), env());
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(source.property_asks("w"), 3) << "n2's second value is never read";
  EXPECT_EQ(labels[2].second.as_text(), "") << "an empty text is a label";

  const auto with_ordinals = label_pairs(context, v.operand(), ordinal.operand(), env());
  ASSERT_EQ(with_ordinals.size(), 3u);
  EXPECT_EQ(with_ordinals[1].second.as_int(), 3) << "the skipped capsa still counts";

  const auto numbers = number_pairs(context, v.operand(), ordinal.operand(), env());
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers[2], (std::pair<double, double>{3.0, 4.0})) << "\"3\" reads as 3";

  const Context values = holding({Value::boolean(true), Value::quantity(Quantity{2.5, "m", std::nullopt})});
  ParsedOperand topic = parse_operand("$_");
  const auto magnitudes = number_pairs(values, topic.operand(), topic.operand(), env());
  ASSERT_EQ(magnitudes.size(), 1u) << "a boolean drops its capsa";
  EXPECT_EQ(magnitudes[0], (std::pair<double, double>{2.5, 2.5}));
  EXPECT_TRUE(number_pairs({}, topic.operand(), topic.operand(), env()).empty());
}

}  // namespace
}  // namespace context_streams
}  // namespace nilvo
