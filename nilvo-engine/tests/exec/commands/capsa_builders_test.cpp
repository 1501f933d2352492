// The builders that turn evaluation results into capsae: which lists each
// inherits, which sample and parts its nodes get, and where it stands.

#include "nilvo-engine/src/exec/commands/capsa_builders.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

Strings builder_part_names(const NodeSet& set) {
  Strings names;
  if (set.parts)
    for (const NodePart& part : *set.parts) names.push_back(part.name);
  return names;
}

TEST(CapsaBuilders, AggregateResultsTakeTheSampleOfTheirFirstEqualInput) {
  const std::vector<Value> inputs = {Value::integer(3), Value::integer(7), Value::integer(7)};
  const std::vector<NodeSample> samples = {sample_of({{1, 1}}), sample_of({{2, 1}}), sample_of({{3, 1}})};
  const NodeSample whole = sample_of({{1, 1}, {2, 1}, {3, 1}});
  const std::vector<Register> registers = {reg("k", Value::integer(1))};
  std::vector<Capsa> out = capsae_of_aggregate_results({Value::integer(7), Value::integer(3), Value::integer(8)},
                                                       inputs, samples, whole, registers, 9);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(refs_of(out[0].nodes.sample), refs_of(samples[1]));
  EXPECT_EQ(refs_of(out[1].nodes.sample), refs_of(samples[0]));
  EXPECT_EQ(refs_of(out[2].nodes.sample), refs_of(whole));  // no input equals 8
  for (const Capsa& capsa : out) {
    EXPECT_TRUE(!capsa.nodes.parts || capsa.nodes.parts->empty());
    EXPECT_EQ(capsa.anchor, 9u);
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, "k");
  }
  // Without inputs every result stands for the whole.
  std::vector<Capsa> sums = capsae_of_aggregate_results({Value::integer(17)}, {}, {}, whole, {}, 9);
  ASSERT_EQ(sums.size(), 1u);
  EXPECT_EQ(refs_of(sums[0].nodes.sample), refs_of(whole));
}

TEST(CapsaBuilders, AGroupStandsAtItsFirstMember) {
  ValueSource source;
  source.add(5, 0, "a");
  RunFrameScope frame;
  set_stage_ordinal(0, 3);
  CapsaGroup group;
  group.keys = {Value::text("k")};
  group.registers.push_back(RegisterEntry{node_set_of_node(5, 4), std::string("key"), Value::text("k")});
  group.members.push_back(new_capsa(5, std::nullopt));
  Capsa valued = new_capsa(6, Value::integer(4));
  valued.nodes = node_set_of_node(8, 2);
  group.members.push_back(std::move(valued));

  const Capsa capsa = capsa_of_group(std::move(group), source);
  EXPECT_EQ(capsa.anchor, 5u);
  EXPECT_EQ(shown(*capsa.topic), "[t:a i:4]");
  EXPECT_EQ(builder_part_names(capsa.nodes), (Strings{"0", "1"}));
  EXPECT_EQ(refs_of(capsa.nodes.sample), (std::vector<NodeRef>{{5, 4}, {8, 2}}));
  ASSERT_EQ(capsa.piped.size(), 2u);
  EXPECT_EQ(capsa.piped[1].anchor, 6u);
  ASSERT_EQ(capsa.registers.size(), 1u);
  EXPECT_EQ(capsa.registers[0].anchor, 5u);
  EXPECT_EQ(capsa.registers[0].command, 4u);
  EXPECT_EQ(shown(capsa.registers[0].value), "t:k");
}

TEST(CapsaBuilders, PartsArePositionsFromTheFirstGiven) {
  std::vector<NodePart> parts = parts_by_position({node_set_of_node(1, 1), node_set_of_node(2, 1)}, 1);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "1");
  EXPECT_EQ(parts[1].name, "2");
  EXPECT_EQ(refs_of(parts[1].nodes.sample), (std::vector<NodeRef>{{2, 1}}));
  EXPECT_TRUE(parts_by_position({}, 1).empty());
  // The position wraps in 64 bits rather than overflow.
  std::vector<NodePart> top = parts_by_position({NodeSet{}, NodeSet{}}, UINT64_MAX);
  EXPECT_EQ(top[0].name, "18446744073709551615");
  EXPECT_EQ(top[1].name, "0");
}

TEST(CapsaBuilders, CopiesPerValueAreDeepCopiesWithTheCollectedSample) {
  Capsa from = new_capsa(3, Value::integer(1));
  from.registers = {reg("r", Value::integer(5))};
  from.marks = {Mark{std::string("m"), 3}};
  from.captures = {"c"};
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
    EXPECT_EQ(copies[i].marks, from.marks);
    EXPECT_EQ(copies[i].captures, from.captures);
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
    EXPECT_EQ(refs_of(capsa.nodes.sample), (std::vector<NodeRef>{{4, 1}}));
    EXPECT_TRUE(!capsa.nodes.parts || capsa.nodes.parts->empty());
    EXPECT_TRUE(capsa.marks.empty() && capsa.piped.empty());
  }
  EXPECT_EQ(shown(*out[1].topic), "t:b");

  std::vector<RegisterEntry> entries;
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
  TopicAndNodes split = split_capsa(std::move(capsa));
  EXPECT_EQ(shown(*split.topic), "i:5");
  EXPECT_EQ(refs_of(split.nodes.sample), (std::vector<NodeRef>{{2, 1}}));
  EXPECT_FALSE(split_capsa(new_capsa(2, std::nullopt)).topic.has_value());
}

}  // namespace
}  // namespace nilvo
