// The spread stage (which topics open, which nodes each element keeps, what the
// outer form adds), the spawner's spread form, and the line split that turns a
// command's output into capsae.

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Renders each capsa as one string, so a whole context compares against a list literal. A capsa
// without a topic becomes "node", which keeps it apart from one whose topic is Null and shows as
// "null".
Strings spread_topics(const Context& context) {
  Strings out;
  for (const Capsa& capsa : context) out.push_back(capsa.topic ? shown(*capsa.topic) : "node");
  return out;
}

// Leaves the parts unset, so a test that needs numbered parts attaches them itself. Each node is
// noted at ordinal 1, and the comparisons below look at node ids only.
NodeSet sampled(std::initializer_list<NodeId> nodes) {
  NodeSet set;
  for (NodeId node : nodes) set.sample.note(NodeRef{node, 1});
  return set;
}

Value int_list(std::initializer_list<std::int64_t> items) {
  List list;
  for (std::int64_t item : items) list.push_back(Value::integer(item));
  return list_value(std::move(list));
}

// A capsa with something in every list the spread carries or drops; its nodes
// sample 40 and 41 and hold the part "1" (sampling 50) with a part of its own.
Capsa furnished_capsa(std::optional<Value> topic) {
  Capsa capsa = new_capsa(n1, std::move(topic));
  Register reg;
  reg.name = "r";
  reg.value = Value::integer(7);
  capsa.registers.push_back(std::move(reg));
  // These ids stand apart from 50 and 60 below, so a sample seen in an output tells which level of
  // the node set it came from.
  capsa.nodes = sampled({40, 41});
  NodeSet inner = sampled({50});
  // The parts sit behind a shared pointer to a const vector, which lets a test compare pointers
  // and so tell a shared vector from an equal copy.
  inner.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("x", sampled({60}))});
  // Part "1" has no part "0" before it: of a two-element list the second element finds a part by
  // its index and the first finds none, so one capsa serves both cases.
  capsa.nodes.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("1", inner)});
  capsa.piped.push_back(new_capsa(n2, Value::integer(1)));
  capsa.captures = {"c1"};
  capsa.named_captures = {{"k", "v"}};
  capsa.marks = {Mark{std::string("m"), n3}};
  capsa.bound = {BoundNode{true, n1}};
  capsa.edges = {PathEdge{"ref", n1, n3}};
  return capsa;
}

// Runs each topic through the plain and the outer form. The two differ just where the plain form
// gives nothing: an empty list, a Null topic and a missing topic each yield one Null under outer,
// while every other row reads the same in both columns.
TEST(SpreadStage, WhichTopicsOpenAndWhatOuterAdds) {
  Fields record;
  record.push_back(Field{"a", Value::integer(1)});
  struct Case {
    const char* name;
    std::optional<Value> topic;
    Strings plain;
    Strings outer;
  };
  const Case cases[] = {
      {"list", int_list({1, 2, 3}), {"i:1", "i:2", "i:3"}, {"i:1", "i:2", "i:3"}},
      {"one level only", list_value({int_list({1, 2}), Value::integer(3)}), {"[i:1 i:2]", "i:3"}, {"[i:1 i:2]", "i:3"}},
      {"empty list", list_value({}), {}, {"null"}},
      {"null", Value(), {}, {"null"}},
      {"no topic", std::nullopt, {}, {"null"}},
      {"text", Value::text("a b"), {"t:a b"}, {"t:a b"}},
      {"record", Value::record(record), {"?"}, {"?"}},
      {"number", Value::integer(4), {"i:4"}, {"i:4"}},
      {"table", table_value(TableData{{{Value::integer(1)}}, std::nullopt}), {"?"}, {"?"}},
  };
  const StageEnv env{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool outer : {false, true}) {
      // Rebuilt on each pass because the stage consumes the context it is given.
      Context context;
      context.push_back(new_capsa(n1, c.topic));
      // A second input shows that an input yielding nothing does not end the stage, and that
      // outputs follow the order of the inputs.
      context.push_back(new_capsa(n2, Value::text("next")));
      const Context out = spread_stage(std::move(context), SpreadStage{outer}, env);
      Strings expected = outer ? c.outer : c.plain;
      expected.push_back("t:next");  // the next input's outputs come after
      EXPECT_EQ(spread_topics(out), expected);
      // Each output keeps the anchor of the input it came from. The "next" text marks the second
      // input's output; no case topic shows as "t:next", so the test on the text cannot mix the
      // two up.
      for (const Capsa& capsa : out) EXPECT_EQ(capsa.anchor, capsa.topic && shown(*capsa.topic) == "t:next" ? n2 : n1);
    }
  }
  // Outer adds its Null per input capsa, not per run, so without inputs there is nothing to add.
  EXPECT_TRUE(spread_stage({}, SpreadStage{true}, env).empty());

  // A List held elsewhere too is copied out, never emptied in place.
  const Value shared = int_list({1, 2});
  Context held;
  // The named value keeps its hold on the list while the stage consumes the capsa, which is the
  // situation where moving the elements out would empty the list for the other holder.
  held.push_back(new_capsa(n1, shared));
  EXPECT_EQ(spread_topics(spread_stage(std::move(held), SpreadStage{false}, env)), (Strings{"i:1", "i:2"}));
  EXPECT_EQ(shown(shared), "[i:1 i:2]");
}

// Follows two elements of one furnished capsa: the lists of the input reach both outputs, the
// piped members reach neither, and the nodes are chosen per element by its index.
TEST(SpreadStage, ListElementsTakeTheirNumberedPartAndKeepTheInputsLists) {
  const Capsa input = furnished_capsa(int_list({10, 20}));
  Context context;
  // A copy goes in, so the original is still whole to compare the outputs with.
  context.push_back(input);
  const Context out = spread_stage(std::move(context), SpreadStage{false}, StageEnv{});
  ASSERT_EQ(spread_topics(out), (Strings{"i:10", "i:20"}));
  for (const Capsa& capsa : out) {
    EXPECT_EQ(capsa.anchor, input.anchor);
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, "r");
    EXPECT_EQ(capsa.captures, input.captures);
    EXPECT_EQ(capsa.named_captures, input.named_captures);
    EXPECT_EQ(capsa.marks, input.marks);
    EXPECT_EQ(capsa.bound, input.bound);
    EXPECT_EQ(capsa.edges, input.edges);
    // The members belong to the capsa that was opened; an element of its topic does not inherit
    // them.
    EXPECT_TRUE(capsa.piped.empty());
  }
  // No part "0": the list's own sample with no parts.
  EXPECT_EQ(sampled_nodes(out[0].nodes.sample), (Nodes{40, 41}));
  // A null pointer and an empty vector both count as having no parts, so the check accepts either.
  // What must not appear here is the list's own part "1", which describes the other element.
  EXPECT_TRUE(out[0].nodes.parts == nullptr || out[0].nodes.parts->empty());
  // Part "1": its sample, and its own parts shared.
  EXPECT_EQ(sampled_nodes(out[1].nodes.sample), (Nodes{50}));
  ASSERT_NE(out[1].nodes.parts, nullptr);
  // Compares the shared pointers, not the contents: a copied vector with equal parts would fail.
  EXPECT_EQ(out[1].nodes.parts, input.nodes.parts->at(0).nodes.parts);
}

// A topic that is not a list has no element index to look up, so its one output takes the input's
// node set whole, parts included. The Null topic goes the same way once outer supplies its output.
TEST(SpreadStage, ASingleTopicAndOutersNullShareTheWholeNodes) {
  Fields record;
  record.push_back(Field{"a", Value::integer(1)});
  const Value topics[] = {Value::text("a"), Value(), Value::integer(4), Value::record(record),
                          table_value(TableData{{{Value::integer(1)}}, std::nullopt})};
  for (const Value& topic : topics) {
    const Capsa input = furnished_capsa(topic);
    Context context;
    context.push_back(input);
    const Context out = spread_stage(std::move(context), SpreadStage{true}, StageEnv{});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].topic.has_value());
    EXPECT_TRUE(values_equal(*out[0].topic, topic));
    EXPECT_EQ(sampled_nodes(out[0].nodes.sample), (Nodes{40, 41}));
    // Pointer equality again: the part vector is handed on, part "1" and all, without a copy.
    EXPECT_EQ(out[0].nodes.parts, input.nodes.parts);
    EXPECT_TRUE(out[0].piped.empty());
  }
  // An empty list filled by outer looks for part "0" like any element.
  Context context;
  // The capsa holds only a part "1", so the lookup for "0" falls back to the list's sample without
  // parts. That is the difference from a Null topic above, which keeps the parts.
  context.push_back(furnished_capsa(list_value({})));
  const Context out = spread_stage(std::move(context), SpreadStage{true}, StageEnv{});
  ASSERT_EQ(spread_topics(out), (Strings{"null"}));
  EXPECT_EQ(sampled_nodes(out[0].nodes.sample), (Nodes{40, 41}));
  EXPECT_TRUE(out[0].nodes.parts == nullptr || out[0].nodes.parts->empty());
}

TEST(SpreadStage, TheSpawnerPairsEveryValueWithItsHeadOrFaults) {
  Context out;
  Capsa input = furnished_capsa(Value::text("gone"));
  // One head short is a broken invariant, not a capsa to drop.
  Capsa spare = furnished_capsa(Value::text("spare"));
  // Three values meet two heads, so the third would have no nodes. The call has to throw before it
  // appends anything: the empty output checked next shows that the two complete pairs were not
  // emitted either.
  EXPECT_THROW(spawn_capsae_from_values(spare, {Value::integer(1), Value::integer(2), Value::integer(3)},
                                        {sampled({7}), sampled({8})}, out),
               std::logic_error);
  EXPECT_TRUE(out.empty());
  spawn_capsae_from_values(input, {Value::integer(1), Value::integer(2)}, {sampled({7}), sampled({8})}, out);
  ASSERT_EQ(spread_topics(out), (Strings{"i:1", "i:2"}));
  // Value and head pair by position: the second value, 2, takes the second head, which samples
  // node 8.
  EXPECT_EQ(sampled_nodes(out[1].nodes.sample), (Nodes{8}));
  EXPECT_EQ(out[1].marks, (std::vector<Mark>{Mark{std::string("m"), n3}}));
  // The input is released, its topic and members with it.
  EXPECT_FALSE(input.topic.has_value());
  // The spawner takes the input by reference, so what it leaves behind can be checked here; a
  // caller must not count on the topic or members after the call.
  EXPECT_TRUE(input.piped.empty());
}

TEST(OutputLines, OneCapsaPerLine) {
  struct Case {
    std::string_view output;
    Strings lines;
  };
  // The rows fix the split: a run of carriage returns before a newline goes with it, one inside a
  // line stays, a last line without a newline still counts, an empty line gives an empty text, and
  // a final newline opens no further line. So "a\n\nb" gives three capsae and "" gives none.
  const Case cases[] = {
      {"a\r\r\nb\n", {"t:a", "t:b"}},
      {"\n", {"t:"}},
      {"", {}},
      {"a\rb\n", {"t:a\rb"}},
      {"a\n\nb", {"t:a", "t:", "t:b"}},
  };
  NodeSet nodes = sampled({40});
  // The part "0" is planted to show that it is dropped: the first line must not pick it up as the
  // first element of a list would.
  nodes.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("0", sampled({50}))});
  Register reg;
  reg.name = "r";
  const std::vector<Register> registers = {reg};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const Context out = output_lines_to_capsae(c.output, nodes, registers, n2);
    EXPECT_EQ(spread_topics(out), c.lines);
    for (const Capsa& capsa : out) {
      EXPECT_EQ(capsa.anchor, n2);
      ASSERT_EQ(capsa.registers.size(), 1u);
      EXPECT_EQ(capsa.registers[0].name, "r");
      EXPECT_EQ(sampled_nodes(capsa.nodes.sample), (Nodes{40}));
      EXPECT_TRUE(capsa.nodes.parts == nullptr || capsa.nodes.parts->empty());
      // Only the anchor, registers and sample are passed in, so the remaining lists start empty
      // for each line.
      EXPECT_TRUE(capsa.marks.empty() && capsa.captures.empty() && capsa.edges.empty() && capsa.piped.empty());
    }
  }
}

}  // namespace
}  // namespace nilvo
