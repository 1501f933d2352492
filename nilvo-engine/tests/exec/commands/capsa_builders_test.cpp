// The builders that turn evaluation results into capsae: which lists each
// inherits, which sample and parts its nodes get, and where it stands.

#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Feeds the builders small hand-made values, samples and bindings, then reads back the anchor,
// topic, registers, marks, parts and sample of each result. A sample is written as {node, command}
// pairs, and inputs get different node numbers, so the node found in a result tells which input it
// came from. Tests that expect a command number taken from the run first open a RunFrameScope and
// then set a stage ordinal; the number they expect is that ordinal plus one. An ASSERT on a size
// guards the indexing that follows it.
Strings builder_part_names(const NodeSet& set) {
  Strings names;
  if (set.parts)
    for (const NodePart& part : *set.parts) names.push_back(part.name);
  return names;
}

TEST(CapsaBuilders, AggregateResultsTakeTheSampleOfTheirFirstEqualInput) {
  // The value 7 stands at positions 1 and 2 with different samples, so a lookup that took the last
  // equal input would give node 3 instead of node 2.
  const std::vector<Value> inputs = {Value::integer(3), Value::integer(7), Value::integer(7)};
  const std::vector<NodeSample> samples = {sample_of({{1, 1}}), sample_of({{2, 1}}), sample_of({{3, 1}})};
  const NodeSample whole = sample_of({{1, 1}, {2, 1}, {3, 1}});
  const std::vector<Register> registers = {reg("k", Value::integer(1))};
  // The results come in another order than the inputs, so matching has to go by value: 7 takes
  // samples[1], 3 takes samples[0], and position plays no part.
  std::vector<Capsa> out = capsae_of_aggregate_results({Value::integer(7), Value::integer(3), Value::integer(5)},
                                                       inputs, samples, whole, registers, 9);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(refs_of(out[0].nodes.sample), refs_of(samples[1]));
  EXPECT_EQ(refs_of(out[1].nodes.sample), refs_of(samples[0]));
  EXPECT_EQ(refs_of(out[2].nodes.sample), refs_of(whole));  // no input equals 5
  for (const Capsa& capsa : out) {
    // A null part list and an empty one both count as having no parts, so the check accepts
    // either.
    EXPECT_TRUE(!capsa.nodes.parts || capsa.nodes.parts->empty());
    EXPECT_EQ(capsa.anchor, 9u);
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, "k");
  }
  // Without inputs every result stands for the whole.
  std::vector<Capsa> sums = capsae_of_aggregate_results({Value::integer(17)}, {}, {}, whole, {}, 9);
  ASSERT_EQ(sums.size(), 1u);
  EXPECT_EQ(refs_of(sums[0].nodes.sample), refs_of(whole));
  // The results alone set the length of the output: with none there are no capsae, even though
  // inputs and samples are given.
  EXPECT_TRUE(capsae_of_aggregate_results({}, inputs, samples, whole, registers, 9).empty());
}

// A few inputs are scanned, many are indexed: the answers are the same, the
// first equal input by `values_equal` (0.0 is -0.0, 1 is not 1.0, NaN is
// nothing) whichever way.
TEST(CapsaBuilders, AggregateResultsFindTheFirstEqualInputAtAnyLength) {
  // 8 is the shortest length that still holds an integer 3, because position 3 is overwritten
  // below and the next one stands at position 7.
  for (const std::size_t length : {8u, 33u, 200u}) {
    SCOPED_TRACE(length);
    std::vector<Value> inputs;
    std::vector<NodeSample> samples;
    for (std::size_t i = 0; i < length; ++i) {
      // 0, 1, 2, 3, 0, 1, ...: the first four positions hold the first of each.
      Value value = Value::integer(static_cast<std::int64_t>(i % 4));
      // Integer 0 at position 0 and real -0.0 at position 1 must stay apart: the result 0 has to
      // find node 100 and the result 0.0 node 101.
      if (i == 1) value = Value::real(-0.0);
      // A nested list makes the lookup compare contents at depth; the result that differs just in
      // its inner 2 must not match this one.
      if (i == 2) value = list_value({Value::text("a"), list_value({Value::integer(1)})});
      // NaN equals nothing, itself included, so the NaN result below has to fall back to the whole
      // although a NaN is among the inputs.
      if (i == 3) value = Value::real(std::numeric_limits<double>::quiet_NaN());
      inputs.push_back(std::move(value));
      // The node number spells out the position, 100 + i, while the whole uses node 1, so a
      // fallback cannot be mistaken for a match.
      samples.push_back(sample_of({{static_cast<NodeId>(100 + i), 1}}));
    }
    const NodeSample whole = sample_of({{1, 1}});
    // The results are built anew in each round because the call below moves them away. NaN, 0.5
    // and the list with the inner 2 have no equal input and give node 1.
    std::vector<Value> results = {Value::integer(0),
                                  Value::real(0.0),
                                  list_value({Value::text("a"), list_value({Value::integer(1)})}),
                                  Value::real(std::numeric_limits<double>::quiet_NaN()),
                                  Value::real(0.5),
                                  list_value({Value::text("a"), list_value({Value::integer(2)})}),
                                  Value::integer(3)};
    std::vector<Capsa> out = capsae_of_aggregate_results(std::move(results), inputs, samples, whole, {}, 9);
    ASSERT_EQ(out.size(), 7u);
    std::vector<NodeId> found;
    // Reading refs()[0] relies on each sample here having exactly one reference.
    for (const Capsa& capsa : out) found.push_back(capsa.nodes.sample.refs()[0].node);
    // 3 first appears at position 7.
    EXPECT_EQ(found, (std::vector<NodeId>{100, 101, 102, 1, 1, 1, 107}));
  }
}

TEST(CapsaBuilders, ValuesPartPositionsAndNodes) {
  ValueSource source;
  source.add(5, 0, "a");
  // Node 5 has a property "y" and no "x", which the projection cases at the end of this test tell
  // apart.
  source.set_property(5, "y", Value::integer(1));
  RunFrameScope frame;
  // Ordinal 2 is what makes capsae_of_nodes stamp its references with command 3, seen below as {5,
  // 3}.
  set_stage_ordinal(0, 2);
  const Register filed = reg("r", Value::integer(1));
  const Mark mark{std::string("m"), 5};
  CapsaBindings bindings;
  // A span does not own what it views, so `filed` and `mark` must outlive each call that uses
  // these bindings.
  bindings.registers = std::span<const Register>(&filed, 1);
  bindings.marks = std::span<const Mark>(&mark, 1);
  // Part "1" is left out on purpose for the lookup by position. The sample is replaced after the
  // parts are set, so the list's own reference {9, 1} differs from the merged {1, 1} and {3, 1}.
  const NodeSet list_nodes = [] {
    NodeSet set = node_set_from_parts({NodePart("0", node_set_of_node(1, 1)), NodePart("2", node_set_of_node(3, 1))});
    set.sample = sample_of({{9, 1}});
    return set;
  }();

  // An empty item list appends nothing, whichever builder.
  EXPECT_TRUE(capsae_of_values({}, bindings, 5, list_nodes).empty());
  EXPECT_TRUE(capsae_of_part_positions({}, bindings, 5, list_nodes, 0).empty());
  EXPECT_TRUE(capsae_of_nodes({}, bindings, source, std::nullopt).empty());
  EXPECT_TRUE(copies_per_value({}, new_capsa(5, std::nullopt), NodeSample{}).empty());
  EXPECT_TRUE(capsae_of_command_results({}, {}, NodeSample{}, 5).empty());

  // Two values of one call share one part list.
  std::vector<Capsa> values = capsae_of_values({Value::integer(1), Value::integer(2)}, bindings, 5, list_nodes);
  ASSERT_EQ(values.size(), 2u);
  // Comparing the raw pointers proves the list is shared; equal contents in a separate copy would
  // fail.
  EXPECT_EQ(values[0].nodes.parts.get(), list_nodes.parts.get());
  EXPECT_EQ(values[1].nodes.parts.get(), list_nodes.parts.get());
  EXPECT_EQ(refs_of(values[1].nodes.sample), (std::vector<NodeRef>{{9, 1}}));
  EXPECT_EQ(values[1].registers.size(), 1u);
  EXPECT_EQ(values[1].marks, (std::vector<Mark>{mark}));

  // Parts "0" and "2": item 1 has the list's references and no parts.
  std::vector<Capsa> items = capsae_of_part_positions(
      {Value::integer(10), Value::integer(11), Value::integer(12)}, bindings, 5, list_nodes, 0);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(refs_of(items[0].nodes.sample), (std::vector<NodeRef>{{1, 1}}));
  EXPECT_EQ(refs_of(items[1].nodes.sample), (std::vector<NodeRef>{{9, 1}}));
  EXPECT_TRUE(!items[1].nodes.parts || items[1].nodes.parts->empty());
  EXPECT_EQ(refs_of(items[2].nodes.sample), (std::vector<NodeRef>{{3, 1}}));
  // From position 2 the first item is part "2".
  std::vector<Capsa> later = capsae_of_part_positions({Value::integer(12)}, bindings, 5, list_nodes, 2);
  EXPECT_EQ(refs_of(later.at(0).nodes.sample), (std::vector<NodeRef>{{3, 1}}));

  // A projection that finds nothing gives a present Null; none gives no topic.
  const NodeId node = 5;
  // "x" is not set on node 5, so the projection runs and finds nothing, which is a different case
  // from having no projection at all.
  const std::optional<Projection> missing = Projection{ProjectionKind::Property, "x"};
  const std::optional<Projection> present = Projection{ProjectionKind::Property, "y"};
  // The loop can deduce its list only if the three pairs have one type, so the case without a
  // projection is written as an empty std::optional<Projection>, not as std::nullopt.
  for (const auto& [projection, topic] : {std::pair{missing, std::optional<std::string>("null")},
                                          std::pair{present, std::optional<std::string>("i:1")},
                                          std::pair{std::optional<Projection>(), std::optional<std::string>()}}) {
    std::vector<Capsa> at = capsae_of_nodes(std::span<const NodeId>(&node, 1), bindings, source, projection);
    ASSERT_EQ(at.size(), 1u);
    // The topic is shown only when there is one, which keeps a present Null ("null") apart from an
    // absent topic (nullopt).
    EXPECT_EQ(at[0].topic ? std::optional<std::string>(shown(*at[0].topic)) : std::nullopt, topic);
    EXPECT_EQ(at[0].anchor, 5u);
    EXPECT_EQ(refs_of(at[0].nodes.sample), (std::vector<NodeRef>{{5, 3}}));
    EXPECT_TRUE(!at[0].nodes.parts || at[0].nodes.parts->empty());
    EXPECT_EQ(at[0].registers.size(), 1u);
  }
}

TEST(CapsaBuilders, AGroupStandsAtItsFirstMember) {
  ValueSource source;
  source.add(5, 0, "a");
  RunFrameScope frame;
  set_stage_ordinal(0, 3);
  CapsaGroup group;
  group.keys = {Value::text("k")};
  group.registers.push_back(RegisterEntry{node_set_of_node(5, 4), std::string("key"), Value::text("k")});
  // This member has neither topic nor nodes, so the group must fill both in from its anchor: the
  // topic item becomes "a", given to node 5 in the source, and the reference becomes {5, 4}.
  group.members.push_back(new_capsa(5, std::nullopt));
  Capsa valued = new_capsa(6, Value::integer(4));
  // Node 8 differs from the anchor 6, so the expected {8, 2} shows that a member with nodes of its
  // own keeps them, command included.
  valued.nodes = node_set_of_node(8, 2);
  group.members.push_back(std::move(valued));

  const Capsa capsa = capsa_of_group(std::move(group), source);
  EXPECT_EQ(capsa.anchor, 5u);
  EXPECT_EQ(shown(*capsa.topic), "[t:a i:4]");
  EXPECT_EQ(builder_part_names(capsa.nodes), (Strings{"0", "1"}));
  // The group's sample joins the members' references in member order. The 4 is ordinal 3 plus one,
  // while the 2 came in with the second member.
  EXPECT_EQ(refs_of(capsa.nodes.sample), (std::vector<NodeRef>{{5, 4}, {8, 2}}));
  ASSERT_EQ(capsa.piped.size(), 2u);
  EXPECT_EQ(capsa.piped.capsae()[1].anchor, 6u);
  ASSERT_EQ(capsa.registers.size(), 1u);
  // The entry carried no anchor; filing it gives it the first member's anchor and the current
  // command.
  EXPECT_EQ(capsa.registers[0].anchor, 5u);
  EXPECT_EQ(capsa.registers[0].command, 4u);
  EXPECT_EQ(shown(capsa.registers[0].value), "t:k");
}

TEST(CapsaBuilders, PartsArePositionsFromTheFirstGiven) {
  std::vector<NodePart> parts = parts_by_position({node_set_of_node(1, 1), node_set_of_node(2, 1)}, 1);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "1");
  EXPECT_EQ(parts[1].name, "2");
  // The start position shifts just the names: the second set given is named "2" and still holds
  // node 2.
  EXPECT_EQ(refs_of(parts[1].nodes.sample), (std::vector<NodeRef>{{2, 1}}));
  EXPECT_TRUE(parts_by_position({}, 1).empty());
  // The position wraps in 64 bits rather than overflow.
  std::vector<NodePart> top = parts_by_position({NodeSet{}, NodeSet{}}, UINT64_MAX);
  // The unsigned sum UINT64_MAX + 1 is 0, so the second part is named "0".
  EXPECT_EQ(top[0].name, "18446744073709551615");
  EXPECT_EQ(top[1].name, "0");
}

TEST(CapsaBuilders, CopiesPerValueAreDeepCopiesWithTheCollectedSample) {
  Capsa from = new_capsa(3, Value::integer(1));
  from.piped.push_back(new_capsa(4, Value::integer(8)));
  from.registers = {reg("r", Value::integer(5))};
  from.marks = {Mark{std::string("m"), 3}};
  from.captures = {"c"};
  // The source gets a part and node 2 so that the checks below can show that neither reaches the
  // copies.
  from.nodes = node_set_from_parts({NodePart("0", node_set_of_node(2, 1))});
  const NodeSample collected = sample_of({{7, 4}});
  std::vector<Capsa> copies = copies_per_value({Value::integer(2), Value::integer(3)}, from, collected);
  ASSERT_EQ(copies.size(), 2u);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(shown(*copies[i].topic), i == 0 ? "i:2" : "i:3");
    EXPECT_EQ(refs_of(copies[i].nodes.sample), refs_of(collected));
    EXPECT_TRUE(!copies[i].nodes.parts || copies[i].nodes.parts->empty());
    EXPECT_EQ(copies[i].anchor, 3u);
    EXPECT_EQ(copies[i].registers.size(), 1u);
    // `from` is still compared here after the call, so copies_per_value has to leave it intact.
    EXPECT_EQ(copies[i].marks, from.marks);
    EXPECT_EQ(copies[i].captures, from.captures);
    ASSERT_EQ(copies[i].piped.size(), 1u);
    EXPECT_EQ(copies[i].piped.capsae()[0].anchor, 4u);
  }
}

TEST(CapsaBuilders, CommandResultsAndEntriesAndSplits) {
  RunFrameScope frame;
  set_stage_ordinal(0, 1);
  const std::vector<Register> registers = {reg("r", Value::integer(1))};
  std::vector<Capsa> out =
      capsae_of_command_results({Value::text("a"), Value::text("b")}, registers, sample_of({{4, 1}}), 6);
  ASSERT_EQ(out.size(), 2u);
  for (const Capsa& capsa : out) {
    EXPECT_EQ(capsa.anchor, 6u);
    EXPECT_EQ(capsa.registers.size(), 1u);
    // The sample is passed through with its own command 1, although the running command would be
    // 2.
    EXPECT_EQ(refs_of(capsa.nodes.sample), (std::vector<NodeRef>{{4, 1}}));
    EXPECT_TRUE(!capsa.nodes.parts || capsa.nodes.parts->empty());
    EXPECT_TRUE(capsa.marks.empty() && capsa.piped.empty());
  }
  EXPECT_EQ(shown(*out[1].topic), "t:b");

  std::vector<RegisterEntry> entries;
  // An entry without a name still becomes a register, so "x" is found at index 1, not 0.
  entries.push_back(RegisterEntry{NodeSet{}, std::nullopt, Value::integer(1)});
  entries.push_back(RegisterEntry{NodeSet{}, std::string("x"), Value::integer(2)});
  std::vector<Register> filed = registers_of_entries(std::move(entries), 3);
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_EQ(filed[1].name, "x");
  EXPECT_EQ(filed[1].anchor, 3u);
  EXPECT_EQ(filed[1].command, 2u);

  Capsa capsa = new_capsa(2, Value::integer(5));
  capsa.nodes = node_set_of_node(2, 1);
  capsa.registers = registers;
  // The capsa is moved in and should not be read afterwards; its topic and nodes come back in the
  // returned pair.
  TopicAndNodes split = split_capsa(std::move(capsa));
  EXPECT_EQ(shown(*split.topic), "i:5");
  EXPECT_EQ(refs_of(split.nodes.sample), (std::vector<NodeRef>{{2, 1}}));
  EXPECT_FALSE(split_capsa(new_capsa(2, std::nullopt)).topic.has_value());
}

}  // namespace
}  // namespace nilvo
