// The per-capsa stages after "|" and "$|": the aggregate over each capsa's
// items, the keyed and measure stages over its members, the map stage and the
// record-with stage, dispatched from parsed stages.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/context/capsa_readings.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/builtin_double.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Runs stages that work on one capsa at a time and checks the topic, node parts, sample, members
// and registers each one leaves behind. Most tests parse a stage text and send a hand-built
// context through run or run_top; others call keyed_stage, measure_stage, map_stage or
// dispatch_command directly, for input a parsed pipeline would not give. Aggregates are observed
// through a substitute context built-in that notes the items it receives and returns a chosen
// number of answers. That substitute works on file-level state, so tests clear the record before a
// run and set the number of answers back to 1 after changing it.
std::string capsa_topic_text(const Value& value) {
  if (value.is(ValueTag::List) || value.is(ValueTag::Record)) return record_or_list_to_text(value);
  return display_text(value);
}

// A null part list and an empty one both read as no names, so the checks below do not tell them
// apart.
Strings part_names_of(const NodeSet& nodes) {
  Strings names;
  if (nodes.parts)
    for (const NodePart& part : *nodes.parts) names.push_back(part.name);
  return names;
}

// KeyedStage builds on this fixture, so its tests share the kinds tree, the frame and env.
class PerCapsaStages : public ::testing::Test {
 protected:
  PerCapsaStages() { add_kinds_tree(source); }

  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  // "/a STAGES" run through the pipeline.
  Context run(const std::string& stages, Context context) {
    // "/a" is there only to make the text parse: the pipeline alone is run, over the context
    // passed in.
    Stages parsed = stages_of("/a " + stages);
    // Text that does not parse has no pipeline to run, so the result is empty and the callers'
    // size checks fail.
    if (!parsed.query) return {};
    return run_pipeline(parsed.all(), 0, false, std::move(context), env());
  }

  Context one(Value topic) {
    Context context;
    context.push_back(new_capsa(n1, std::move(topic)));
    return context;
  }

  // Comes before source so that the run frame opens before the nodes are added and closes after
  // the source is destroyed.
  RunFrameScope frame;
  ValueSource source;
};

Value record_of_price(std::int64_t price) { return Value::record(Fields{{"price", Value::integer(price)}}); }

Value member_int_list(std::vector<std::int64_t> items) {
  List list;
  for (std::int64_t n : items) list.push_back(Value::integer(n));
  return list_value(std::move(list));
}

// What counts as an item depends on the topic: a missing topic, a Null and a text are one item
// each, an empty list has none, and (4; 5; 6) has three. The results are 1, 1, 1, 0, 3, one per
// capsa and never a total.
TEST_F(PerCapsaStages, CountWorksOnEachCapsasOwnItems) {
  Context context = node_capsae({n1});
  context.push_back(new_capsa(n2, Value()));
  context.push_back(new_capsa(n2, Value::text("abc")));
  context.push_back(new_capsa(n2, list_value(List{})));
  context.push_back(new_capsa(n2, member_int_list({4, 5, 6})));
  // The last capsa has one member but three list items; its count of 3 shows that the items come
  // from the topic.
  context[4].piped.push_back(new_capsa(n3, std::nullopt));
  const Context out = run("| count", std::move(context));
  ASSERT_EQ(out.size(), 5u);
  Strings counts;
  for (const Capsa& capsa : out) counts.push_back(capsa_topic_text(*capsa.topic));
  EXPECT_EQ(counts, (Strings{"1", "1", "1", "0", "3"}));
  EXPECT_TRUE(out[4].piped.empty()) << "members go";
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The double answers the items it was handed as one List, and the call's arguments as a text.
std::vector<Value> items_and_arguments(const Call& call, std::vector<Value> values, const Adapter&) {
  // Two answers become a List topic, so one text shows both the items and the number of arguments
  // left in the call.
  std::vector<Value> answer;
  answer.push_back(list_value(std::move(values)));
  answer.push_back(Value::integer(static_cast<std::int64_t>(call.args.size())));
  return answer;
}

// The path is applied before the built-in runs and is taken out of its arguments, hence the 0. The
// record without a price gives Null instead of being skipped, so the items stay at their
// positions: 1, Null, 4.
TEST_F(PerCapsaStages, AFieldPathArgumentProjectsTheItems) {
  ScopedContextBuiltinCaller double_caller(&items_and_arguments);
  List records;
  records.push_back(Value::record(Fields{{"price", Value::real(1.0)}}));
  records.push_back(Value::record(Fields{{"name", Value::text("x")}}));
  records.push_back(Value::record(Fields{{"price", Value::real(4.0)}}));
  Context context = one(list_value(std::move(records)));
  // One part for each of two positions, so that there are parts to lose and a sample to keep.
  context[0].nodes = node_set_of_positions({node_set_of_node(n1, 1), node_set_of_node(n2, 1)});
  const Context out = run("| count(:price)", std::move(context));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*out[0].topic), "@(@(1; null; 4); 0)") << "projected items, the call without the path";
  EXPECT_TRUE(part_names_of(out[0].nodes).empty()) << "parts go";
  EXPECT_FALSE(out[0].nodes.sample.empty()) << "the sample stays";
}

TEST_F(PerCapsaStages, KeyedAndMeasureStagesWorkOnMembers) {
  source.add(20, node_a, "b").add(21, node_a, "a");
  source.set_property(20, "k", Value::integer(2)).set_property(21, "k", Value::integer(1));
  source.set_property(20, "x", Value::integer(1)).set_property(21, "x", Value::integer(2));
  // The parser takes these forms only after a group.
  Context sorted = run("@| group(g = 1) | sort_by(::k)", node_capsae({20, 21}));
  ASSERT_EQ(sorted.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*sorted[0].topic), "@(\"a\"; \"b\")");
  ASSERT_EQ(sorted[0].piped.size(), 2u);
  EXPECT_EQ(sorted[0].piped.capsae()[0].anchor, 21u);
  ASSERT_EQ(part_names_of(sorted[0].nodes), (Strings{"0", "1"}));
  ASSERT_FALSE(part_named(sorted[0].nodes, "0").sample.refs().empty());
  // Topic, members and parts must be reordered together; a part left in the old order would point
  // at node 20.
  EXPECT_EQ(part_named(sorted[0].nodes, "0").sample.refs()[0].node, 21u) << "part 0 is the new first";

  // A measure reduces the members to one number, so members and parts go and only the sample still
  // tells which nodes were read.
  Context measured = run("@| group(g = 1) | corr(::x; ::k)", node_capsae({20, 21}));
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_TRUE(measured[0].topic && measured[0].topic->is(ValueTag::Float));
  EXPECT_TRUE(measured[0].piped.empty());
  EXPECT_TRUE(part_names_of(measured[0].nodes).empty());
  EXPECT_FALSE(measured[0].nodes.sample.empty()) << "the sample is kept";

  // Without members: the keyed stage passes the capsa on, the measure gives Null.
  Context alone = one(Value::integer(5));
  // A capsa without members is made by hand and the stage called directly. Its node set lets the
  // check on the measure show that the sample outlives a Null result.
  alone[0].nodes = node_set_of_node(n2, 1);
  // Index 1 is the "sort_by" stage; the group before it only makes the text parse and is not run.
  const Context untouched = keyed_stage(std::get<CmdStage>(stages_of("/a @| group(g = 1) | sort_by(::k)").at(1).node),
                                        std::move(alone), env());
  EXPECT_EQ(capsa_topic_text(*untouched[0].topic), "5");
  Context bare = one(Value::integer(5));
  bare[0].nodes = node_set_of_node(n2, 1);
  const Context none = measure_stage(std::get<CmdStage>(stages_of("/a @| group(g = 1) | corr(::x; ::k)").at(1).node),
                                     std::move(bare), env());
  // The topic 5 is replaced, unlike in the keyed stage above, which leaves a capsa without members
  // as it was.
  EXPECT_TRUE(none[0].topic->is_null()) << "no members gives Null";
  ASSERT_FALSE(none[0].nodes.sample.refs().empty());
  EXPECT_EQ(none[0].nodes.sample.refs()[0].node, n2);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(PerCapsaStages, AMeasureSkipsUnreadablePairsAndLeavesNoMembers) {
  // y = 2x for 30..32; 33's y is a text, so its pair is skipped.
  for (NodeId node = 30; node < 34; ++node) {
    source.add(node, node_a, "m");
    source.set_property(node, "x", Value::integer(static_cast<std::int64_t>(node)));
    // The text at node 33 leaves three pairs, (30, 60), (31, 61 + 1) and (32, 64), which lie on
    // one line.
    source.set_property(node, "y", node == 33 ? Value::text("x") : Value::integer(2 * static_cast<std::int64_t>(node)));
  }
  Context measured = run("@| group(g = 1) | corr(::x; ::y)", node_capsae({30, 31, 32, 33}));
  ASSERT_EQ(measured.size(), 1u);
  // The pairs that remain correlate fully, so the result is 1 and node 33 neither changes it nor
  // records an error.
  EXPECT_EQ(capsa_topic_text(*measured[0].topic), "1");
  EXPECT_EQ(measured[0].registers.size(), 1u) << "the key register stays";
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // Its members are gone: a second measure has none to read.
  const Stages second = stages_of("/a @| group(g = 1) | corr(::x; ::y)");
  // The measured capsa from above goes in again: with its members dropped it gives Null, although
  // its topic was a number.
  const Context again = measure_stage(std::get<CmdStage>(second.at(1).node), std::move(measured), env());
  EXPECT_TRUE(again[0].topic->is_null());

  // One or three expressions measure no pairs.
  for (std::size_t operands : {1u, 3u}) {
    Call call;
    call.name = "corr";
    for (std::size_t i = 0; i < operands; ++i)
      call.args.push_back(CommandArg{ExpressionArg{Expr(ExprLiteral{Value::integer(1)})}});
    // Grouped again on each turn because the stage takes its context over. The group does have
    // members, so the Null comes from the number of operands.
    Context grouped = run("@| group(g = 1)", node_capsae({30, 31, 32}));
    const Context out = measure_stage(call, std::move(grouped), env());
    EXPECT_TRUE(out[0].topic->is_null()) << operands;
    EXPECT_TRUE(out[0].piped.empty()) << operands;
  }
}

// The inner stage sees a capsa's items as a context of its own, and its results are put back as
// that capsa's topic. The outer capsa is never dropped, even when the filter keeps nothing.
TEST_F(PerCapsaStages, MapRunsTheInnerStageOverEachCapsasItems) {
  struct Case {
    const char* stages;
    Value topic;
    std::string shown;
    Strings parts;
  };
  // The shape follows the input: a list stays a list, while the scalar 7 comes back plain when it
  // gives one result and as an empty list when it gives none. Parts are renumbered over the
  // results, so 4 and 5, from positions 1 and 3, become "0" and "1".
  const std::vector<Case> cases = {
      {"$| [$_ > 0]", member_int_list({1, 2, 3}), "@(1; 2; 3)", {"0", "1", "2"}},
      {"$| [$_ > 3]", member_int_list({1, 4, 2, 5, 3}), "@(4; 5)", {"0", "1"}},
      {"$| [$_ > 0]", Value::integer(7), "7", {}},
      {"$| [$_ > 9]", Value::integer(7), "@()", {}},
      {"$| [$_ > 0]", member_int_list({}), "@()", {}},
      {"$| [$_ > 0]", Value(), "", {}},  // Null, shown as nothing: the stage not run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stages);
    const Context out = run(c.stages, one(c.topic));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(capsa_topic_text(*out[0].topic), c.shown);
    // Parts are compared for list topics alone, since only those have numbered items.
    if (c.topic.is(ValueTag::List)) EXPECT_EQ(part_names_of(out[0].nodes), c.parts);
  }
  const Context node = run("$| [$_ > 0]", node_capsae({n1}));
  EXPECT_TRUE(node[0].topic && node[0].topic->is_null()) << "no topic: Null, the inner stage not run";

  Context filed = one(member_int_list({1, 2}));
  filed[0].registers.push_back(Register{{}, std::string("r"), Value::integer(9), n1, 1});
  // The items are filtered, but the capsa that holds them keeps what it had filed before the map.
  const Context mapped = run("$| [$_ > 1]", std::move(filed));
  ASSERT_EQ(mapped[0].registers.size(), 1u) << "the capsa's registers stay";
  EXPECT_EQ(mapped[0].registers[0].name, std::optional<std::string>("r"));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// {"a": [{"k": "x", "n": 2}, {"k": "y", "n": 1}, {"k": "x", "n": 1}]} as "/a/*::n" leaves it.
class KeyedStage : public PerCapsaStages {
 protected:
  KeyedStage() {
    // The rows are nodes 11, 12 and 13, so k = "x" covers 11 and 13, and k = "y" covers 12.
    source.add(11, node_a, "0").add(12, node_a, "1").add(13, node_a, "2");
    const std::pair<const char*, std::int64_t> rows[] = {{"x", 2}, {"y", 1}, {"x", 1}};
    for (NodeId i = 0; i < 3; ++i) {
      source.set_property(11 + i, "k", Value::text(rows[i].first));
      source.set_property(11 + i, "n", Value::integer(rows[i].second));
    }
    for (NodeId i = 0; i < 3; ++i) {
      // The topic is the value of "n" while the anchor stays at the row's node, so "::k" can still
      // be read from an item that has become a number.
      items.push_back(new_capsa(11 + i, Value::integer(rows[i].second)));
      items.back().nodes = node_set_of_node(11 + i, 1);
    }
  }

  // The stages as the top level runs them: the first at ordinal 2.
  Context run_top(const std::string& stages, Context context) {
    Stages parsed = stages_of("/a " + stages);
    if (!parsed.query) return {};
    // Starting at index 1 as the top level numbers the first stage as command 2; run in the base
    // fixture starts at 0. The register and sample checks below depend on this numbering.
    return run_pipeline(parsed.all(), 1, true, std::move(context), env());
  }

  Context items;
};

// Keys x, y, x give the group of 11 and 13 with topic (2; 1), then that of 12. Members keep their
// context order, so the first one, 11, is the anchor of the group and of its register.
TEST_F(KeyedStage, GroupsStandAtTheirFirstMemberWithTheirKeyRegisters) {
  const Context groups = run_top("@| group(::k)", std::move(items));
  ASSERT_EQ(groups.size(), 2u);
  const Capsa& first = groups[0];
  EXPECT_EQ(first.anchor, 11u);
  EXPECT_EQ(capsa_topic_text(*first.topic), "@(2; 1)");
  ASSERT_EQ(first.registers.size(), 1u);
  EXPECT_EQ(first.registers[0].name, std::optional<std::string>("k"));
  EXPECT_EQ(capsa_topic_text(first.registers[0].value), "x");
  // The group is the first stage after the path, which makes it command 2.
  EXPECT_EQ(first.registers[0].command, 2u);
  EXPECT_EQ(first.registers[0].anchor, 11u);
  EXPECT_EQ(part_names_of(first.nodes), (Strings{"0", "1"}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Sorting happens inside each group and never moves a member to another: the first group's values
// 2 and 1 become 1 and 2, so node 13 now leads, and the second group keeps its only value.
TEST_F(KeyedStage, AKeyedCommandWorksOnEachGroupsMembers) {
  const Context sorted = run_top("@| group(::k) | sort_by($_)", std::move(items));
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(capsa_topic_text(*sorted[0].topic), "@(1; 2)");
  EXPECT_EQ(capsa_topic_text(*sorted[1].topic), "@(1)");
  ASSERT_EQ(sorted[0].piped.size(), 2u);
  EXPECT_EQ(sorted[0].piped.capsae()[0].anchor, 13u);
  EXPECT_EQ(part_names_of(sorted[0].nodes), (Strings{"0", "1"}));
  const NodeSet first = part_named(sorted[0].nodes, "0");
  ASSERT_EQ(first.sample.refs().size(), 1u);
  EXPECT_EQ(first.sample.refs()[0].node, 13u) << "part 0 is the member with n = 1";
  EXPECT_EQ(sorted[0].nodes.sample.refs().size(), 2u) << "the members' samples merged";
  EXPECT_EQ(sorted[0].registers.size(), 1u) << "the key register stays";
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The second group splits each first group's members by "n": 2 and 1 under x become two lists of
// one, and 1 under y becomes a single one. The inner groups are the new members of the outer
// capsa, with their own "n" register and their own members.
TEST_F(KeyedStage, GroupingAGroupsMembersGivesAListOfLists) {
  const Context nested = run_top("@| group(::k) | group(::n)", std::move(items));
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(capsa_topic_text(*nested[0].topic), "@(@(2); @(1))");
  EXPECT_EQ(capsa_topic_text(*nested[1].topic), "@(@(1))");
  ASSERT_EQ(nested[0].piped.size(), 2u);
  EXPECT_EQ(nested[0].piped.capsae()[0].registers.at(0).name, std::optional<std::string>("n"));
  EXPECT_EQ(nested[0].piped.capsae()[0].piped.size(), 1u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Node 21 has no name, and its smaller key puts it first, so its place in the list is filled with
// a Null and the position of "b" stays right.
TEST_F(KeyedStage, NodeMembersGiveTheirNamesAndNoMembersGiveAnEmptyList) {
  source.add(20, node_a, "b").add(21, node_a, std::nullopt);
  source.set_property(20, "k", Value::integer(2)).set_property(21, "k", Value::integer(1));
  const Context named = run_top("@| group(g = 1) | sort_by(::k)", node_capsae({20, 21}));
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*named[0].topic), "@(null; \"b\")");
  const NodeSet first = part_named(named[0].nodes, "0");
  // The group is command 2 and the sort command 3, and the sample carries the later number.
  EXPECT_EQ(refs_of(first.sample), (std::vector<NodeRef>{{21, 3}})) << "a node member at the running stage";

  // Every key Null: the group leaves no members.
  const Context none = run_top("@| group(g = 1) | group(::missing)", node_capsae({20, 21}));
  // The outer group survives with nothing inside: an empty list, no parts and a sample that counts
  // no nodes at all.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*none[0].topic), "@()");
  EXPECT_TRUE(none[0].piped.empty());
  EXPECT_TRUE(part_names_of(none[0].nodes).empty());
  EXPECT_TRUE(none[0].nodes.sample.refs().empty());
  EXPECT_EQ(none[0].nodes.sample.further(), 0u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// What the context built-in was handed, call by call.
struct HandedCall {
  // The command's name as it reached the built-in.
  std::string name;
  // Arguments left after a leading field path has been taken out.
  std::size_t arguments = 0;
  // The items rendered as one list text, so a case can state them as a literal.
  std::string items;
};
// Grows with each call and outlives a test, so a test clears it before counting calls.
std::vector<HandedCall> handed_calls;
// How many values the next call returns. It outlives a test as well, so tests that change it put 1
// back.
std::size_t answers_wanted = 1;

std::vector<Value> recording_context_builtin(const Call& call, std::vector<Value> values, const Adapter&) {
  handed_calls.push_back(HandedCall{call.name, call.args.size(), capsa_topic_text(list_value(values))});
  std::vector<Value> answer;
  // Answers run 7, 8 and on, so two answers appear as "@(7; 8)" and cannot be mistaken for the
  // small input values.
  for (std::size_t i = 0; i < answers_wanted; ++i) answer.push_back(Value::integer(static_cast<std::int64_t>(i + 7)));
  return answer;
}

// The built-in runs once per capsa and is handed a list of items whatever the topic is: a node
// gives its name, or Null when it has none, and a record counts as one item. One answer becomes a
// plain topic, two become a list, none an empty list.
TEST_F(PerCapsaStages, AnAggregateIsHandedEachCapsasItems) {
  ScopedContextBuiltinCaller double_caller(&recording_context_builtin);
  source.add(30, node_a, std::nullopt);
  struct Case {
    const char* stage;
    std::optional<Value> topic;  // none: the capsa stands at n1
    NodeId anchor;
    std::size_t answers;
    const char* items;
    // "sum(:price)" arrives with 0 arguments because its path was used to project the items;
    // "sum(3)" keeps its literal and gets the records whole.
    std::size_t arguments;
    const char* topic_after;
  };
  List prices;
  prices.push_back(record_of_price(1));
  prices.push_back(Value::record(Fields{{"name", Value::text("x")}}));
  prices.push_back(record_of_price(4));
  const std::vector<Case> cases = {
      {"| sum", std::nullopt, n1, 1, "@(\"n1\")", 0, "7"},
      {"| sum", std::nullopt, 30, 1, "@(null)", 0, "7"},
      {"| sum", Value::text("abc"), n1, 1, "@(\"abc\")", 0, "7"},
      {"| sum", Value(), n1, 1, "@(null)", 0, "7"},
      {"| sum", Value::record(Fields{{"a", Value::integer(1)}}), n1, 1, "@(%(a = 1))", 0, "7"},
      {"| sum", list_value({}), n1, 1, "@()", 0, "7"},
      {"| sum(:price)", list_value(prices), n1, 2, "@(1; null; 4)", 0, "@(7; 8)"},
      {"| sum(3)", list_value(prices), n1, 0, "@(%(price = 1); %(name = \"x\"); %(price = 4))", 1, "@()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    handed_calls.clear();
    answers_wanted = c.answers;
    Context context;
    context.push_back(new_capsa(c.anchor, c.topic));
    // Parts, a sample with two nodes, a member and a register are all present beforehand, so the
    // checks can tell what the stage drops from what it keeps.
    context[0].nodes = node_set_from_parts({NodePart("0", node_set_of_node(n2, 1))});
    context[0].nodes.sample.note(NodeRef{n3, 1});
    context[0].piped.push_back(new_capsa(n3, std::nullopt));
    context[0].registers.push_back(Register{{}, std::string("r"), Value::integer(9), n1, 1});
    const Context out = run(c.stage, std::move(context));
    ASSERT_EQ(handed_calls.size(), 1u);
    EXPECT_EQ(handed_calls[0].name, "sum");
    EXPECT_EQ(handed_calls[0].items, c.items);
    EXPECT_EQ(handed_calls[0].arguments, c.arguments);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(capsa_topic_text(*out[0].topic), c.topic_after);
    EXPECT_TRUE(part_names_of(out[0].nodes).empty());
    EXPECT_TRUE(out[0].piped.empty());
    // n2 came in through the part and n3 was noted directly; both remain after the part itself is
    // gone.
    EXPECT_EQ(refs_of(out[0].nodes.sample), (std::vector<NodeRef>{{n2, 1}, {n3, 1}})) << "the sample stays";
    EXPECT_EQ(out[0].registers.size(), 1u);
  }
  answers_wanted = 1;
}

// The same list is held by the topic, by a register and by the local value. The stage may hand the
// items on only without emptying the other two, so both are read again afterwards.
TEST_F(PerCapsaStages, TheTopicsListIsCopiedWhenAnotherHoldsIt) {
  ScopedContextBuiltinCaller double_caller(&recording_context_builtin);
  handed_calls.clear();
  const Value shared = member_int_list({3, 1, 2});
  Context context = one(shared);
  context[0].registers.push_back(Register{{}, std::string("r"), shared, n1, 1});
  const Context out = run("| sum", std::move(context));
  ASSERT_EQ(handed_calls.size(), 1u);
  EXPECT_EQ(handed_calls[0].items, "@(3; 1; 2)");
  EXPECT_EQ(capsa_topic_text(out[0].registers[0].value), "@(3; 1; 2)");
  EXPECT_EQ(capsa_topic_text(shared), "@(3; 1; 2)");
}

// A capsa without a topic is given the value true, which keeps it apart from one whose topic is
// Null.
TEST(ContextProjections, CapsaValuesAndFieldProjections) {
  Context context;
  context.push_back(new_capsa(1, Value::integer(5)));
  context.push_back(new_capsa(2, std::nullopt));
  context.push_back(new_capsa(3, Value()));
  const std::vector<Value> values = capsa_values(std::move(context));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(shown(values[0]), "i:5");
  EXPECT_EQ(shown(values[1]), "true");
  EXPECT_EQ(shown(values[2]), "null") << "a Null topic stays Null";

  // A record without the field and a plain integer both project to Null, while a list is projected
  // item by item: the 4 is found and the 5 becomes Null inside it.
  std::vector<Value> records = {Value::record(Fields{{"name", Value::integer(1)}}),
                                Value::record(Fields{{"x", Value::integer(2)}}), Value::integer(3),
                                list_value({Value::record(Fields{{"name", Value::integer(4)}}), Value::integer(5)})};
  project_field(records, "name");
  Strings fields;
  for (const Value& value : records) fields.push_back(capsa_topic_text(value));
  EXPECT_EQ(fields, (Strings{"1", "", "", "@(4; null)"}));

  // A path of two names reads the inner field.
  std::vector<Value> nested = {Value::record(Fields{{"a", Value::record(Fields{{"b", Value::integer(6)}})}})};
  const std::vector<std::string> path = {"a", "b"};
  project_field_path(nested, path);
  EXPECT_EQ(display_text(nested[0]), "6");
}

// "$|" around the one stage of "/a STAGE", which the parser would not take
// there when it files registers or reads the whole context.
struct MappedStage {
  // Kept beside the push taken out of it, so that what the parse owns lives as long as the map.
  Stages parsed;
  Push map;
};

MappedStage mapped(const std::string& stage) {
  Stages parsed = stages_of("/a " + stage);
  // Moved out before parsed itself is moved into the result, because the push lives in parsed's
  // pipeline.
  Push inner = std::move(parsed.query->pipeline.at(0));
  return MappedStage{std::move(parsed), Push{MapStage{std::make_unique<Push>(std::move(inner))}}};
}

// A missing topic shows as "absent", so it cannot pass for a Null, which shows as an empty text.
Value map_topic(const Context& out) { return out.at(0).topic.value_or(Value::text("absent")); }

// Three items still make one call, as the inner stage gets all of a capsa's items together. A Null
// or missing topic makes no call at all.
TEST_F(PerCapsaStages, MapDispatchesOncePerCapsaOverItsItems) {
  ScopedContextBuiltinCaller double_caller(&recording_context_builtin);
  const MappedStage counted = mapped("@| count");
  struct Case {
    std::optional<Value> topic;
    std::size_t answers;
    // Zero calls or one; items is looked at only when there was a call.
    std::size_t runs;
    const char* items;  // what the one run was handed
    const char* topic_after;
  };
  // One answer for the plain 5 gives a plain 7, but for the lists (7) and (1; 2; 3) it gives the
  // list (7): the input's type decides, not its length. With two answers even the plain 5 becomes
  // a list.
  const std::vector<Case> cases = {
      {std::nullopt, 1, 0, "", ""},  // Null, shown as nothing
      {Value(), 1, 0, "", ""},
      {Value::integer(5), 1, 1, "@(5)", "7"},
      {Value::integer(5), 0, 1, "@(5)", "@()"},
      {Value::integer(5), 2, 1, "@(5)", "@(7; 8)"},
      {member_int_list({7}), 1, 1, "@(7)", "@(7)"},
      {member_int_list({1, 2, 3}), 1, 1, "@(1; 2; 3)", "@(7)"},
      {Value::record(Fields{{"a", Value::integer(1)}}), 1, 1, "@(%(a = 1))", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic ? capsa_topic_text(*c.topic) : std::string("node"));
    handed_calls.clear();
    answers_wanted = c.answers;
    Context context;
    context.push_back(new_capsa(n1, c.topic));
    context[0].piped.push_back(new_capsa(n3, std::nullopt));
    const Context out = dispatch_command(counted.map, std::move(context), env());
    ASSERT_EQ(handed_calls.size(), c.runs);
    if (c.runs == 1) EXPECT_EQ(handed_calls[0].items, c.items);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(capsa_topic_text(map_topic(out)), c.topic_after);
    EXPECT_EQ(out[0].piped.size(), 1u) << "members stay outside";
  }
  answers_wanted = 1;
}

TEST_F(PerCapsaStages, MapKeepsEachItemsNodesUnderItsPosition) {
  // Five items, each with a part of its own; the filter keeps the second and fourth.
  std::vector<NodeSet> sets;
  // Item i has node 20 + i, so each result can be traced back to the item it came from.
  for (NodeId i = 0; i < 5; ++i) sets.push_back(node_set_of_node(20 + i, 1));
  Context context = one(member_int_list({1, 4, 2, 5, 3}));
  context[0].nodes = node_set_of_positions(std::move(sets));
  const Context out = run("$| [$_ > 3]", std::move(context));
  EXPECT_EQ(capsa_topic_text(map_topic(out)), "@(4; 5)");
  EXPECT_EQ(part_names_of(out[0].nodes), (Strings{"0", "1"}));
  // Part "0" is now the item 4 with node 21, and part "1" the item 5 with node 23. Copying the old
  // parts by number would show nodes 20 and 21.
  EXPECT_EQ(refs_of(part_named(out[0].nodes, "0").sample), (std::vector<NodeRef>{{21, 1}}));
  EXPECT_EQ(refs_of(part_named(out[0].nodes, "1").sample), (std::vector<NodeRef>{{23, 1}}));

  // One scalar result is plain, with its own nodes: the parts it had, shared.
  Context scalar = one(Value::integer(7));
  scalar[0].nodes = node_set_from_parts({NodePart("x", node_set_of_node(n2, 1))});
  // Taken before the context is moved away, to compare the list's address afterwards.
  const PartList parts = scalar[0].nodes.parts;
  const Context plain = run("$| [$_ > 0]", std::move(scalar));
  EXPECT_EQ(capsa_topic_text(map_topic(plain)), "7");
  EXPECT_EQ(plain[0].nodes.parts.get(), parts.get());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Registers filed on the items end with the map, but the outer one stays. It holds the same list
// as the topic, so the map must not move the items out from under it.
TEST_F(PerCapsaStages, MapDropsTheInnerRegistersAndCopiesASharedList) {
  const MappedStage filing = mapped("| .inner");
  const Value shared = member_int_list({1, 2});
  Context context = one(shared);
  context[0].registers.push_back(Register{{}, std::string("outer"), shared, n1, 1});
  const Context out = dispatch_command(filing.map, std::move(context), env());
  EXPECT_EQ(capsa_topic_text(map_topic(out)), "@(1; 2)");
  ASSERT_EQ(out[0].registers.size(), 1u) << "filed inside, gone outside";
  EXPECT_EQ(out[0].registers[0].name, std::optional<std::string>("outer"));
  EXPECT_EQ(capsa_topic_text(out[0].registers[0].value), "@(1; 2)");
  EXPECT_EQ(capsa_topic_text(shared), "@(1; 2)");
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // An inner stage that fails yields nothing: an empty list, and the run fails.
  const MappedStage refused = mapped("@| encoding(\"windows-1251\")");
  // The map still returns its capsa, so the failure shows only in the frame's error.
  const Context failed = dispatch_command(refused.map, one(member_int_list({1, 2})), env());
  EXPECT_EQ(capsa_topic_text(map_topic(failed)), "@()");
  const std::optional<std::string> error = take_frame_error();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("encoding"), std::string::npos) << *error;
}

TEST_F(PerCapsaStages, ARegisterFiledInsideAMapIsGone) {
  // "$| .x" does not parse: the inner push is built here.
  MapStage stage;
  stage.stage = std::make_unique<Push>(Push{PushStage{std::string("x")}});
  Context filed = one(member_int_list({1, 2}));
  filed[0].registers.push_back(Register{{}, std::string("r"), Value::integer(9), n1, 1});
  // Two items each file "x" inside the map, yet the result has only the "r" that was there before.
  const Context mapped = map_stage(std::move(filed), stage, env());
  ASSERT_EQ(mapped.size(), 1u);
  EXPECT_EQ(capsa_topic_text(*mapped[0].topic), "@(1; 2)");
  ASSERT_EQ(mapped[0].registers.size(), 1u);
  EXPECT_EQ(mapped[0].registers[0].name, std::optional<std::string>("r"));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// An item takes its own topic and nodes, and everything else but the members comes from the outer
// capsa. A member handed down would make each item look like a group of its own.
TEST(MapItems, EachItemTakesItsNodesAndTheOuterListsButNoMembers) {
  Capsa outer = new_capsa(n1, std::nullopt);
  outer.registers.push_back(Register{{}, std::string("k"), Value::text("a"), n1, 1});
  outer.captures = {"c"};
  outer.named_captures = {{"n", "c"}};
  outer.marks = {Mark{std::string("m"), n2}};
  outer.bound = {BoundNode{true, n3}};
  outer.edges = {PathEdge{"ref", n1, n2}};
  outer.piped.push_back(new_capsa(n2, Value::integer(1)));  // a group's member

  // No items with no node sets is a valid match and gives an empty context, so the size check must
  // not refuse it.
  EXPECT_TRUE(map_item_capsae({}, {}, outer).empty());
  const Context items = map_item_capsae({Value::integer(1), Value::integer(2)},
                                        {node_set_of_node(n2, 1), node_set_of_node(n3, 1)}, outer);
  ASSERT_EQ(items.size(), 2u);
  const NodeId item_nodes[] = {n2, n3};
  for (std::size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(k);
    const Capsa& item = items[k];
    EXPECT_EQ(display_text(*item.topic), std::to_string(k + 1));
    EXPECT_EQ(sampled_nodes(item.nodes.sample), (Nodes{item_nodes[k]}));
    // Items stay at the outer capsa's node even though their samples name n2 and n3.
    EXPECT_EQ(item.anchor, n1);
    EXPECT_TRUE(item.piped.empty());
    ASSERT_EQ(item.registers.size(), 1u);
    EXPECT_EQ(item.registers[0].name, std::optional<std::string>("k"));
    EXPECT_EQ(item.captures, outer.captures);
    EXPECT_EQ(item.named_captures, outer.named_captures);
    EXPECT_EQ(item.marks, outer.marks);
    EXPECT_EQ(item.bound, outer.bound);
    EXPECT_EQ(item.edges, outer.edges);
  }
  // One node set per item is the map stage's invariant.
  EXPECT_THROW(map_item_capsae({Value::integer(1), Value::integer(2)}, {node_set_of_node(n2, 1)}, outer),
               std::logic_error);
  EXPECT_THROW(map_item_capsae({}, {node_set_of_node(n2, 1)}, outer), std::logic_error);
}

TEST_F(PerCapsaStages, AGroupsItemsSeeItsRegisters) {
  // The inner condition reads the group's key register on every item.
  const auto grouped = [&] {
    // Built anew for each run, which takes the context over.
    Context group = one(member_int_list({1, 2}));
    group[0].registers.push_back(Register{{}, std::string("k"), Value::integer(10), n1, 1});
    group[0].piped.push_back(new_capsa(n2, Value::integer(1)));
    return group;
  };
  // The condition looks at the register and not at the item, so it holds for both items or for
  // neither: 10 keeps the whole list, 11 leaves an empty one.
  const Context kept = run("$| [$.k = 10]", grouped());
  EXPECT_EQ(capsa_topic_text(map_topic(kept)), "@(1; 2)");
  // The member stays with the group and is not among the mapped items, which come from the topic.
  EXPECT_EQ(kept[0].piped.size(), 1u);
  EXPECT_EQ(capsa_topic_text(map_topic(run("$| [$.k = 11]", grouped()))), "@()");
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
