// The whole context gathered into one capsa (the agg-push stages' first
// step): its List topic, its sample, one part per capsa and its anchor.

#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/node_samples.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

Strings gathered_part_names(const Capsa& capsa) {
  Strings names;
  if (capsa.nodes.parts)
    for (const NodePart& part : *capsa.nodes.parts) names.push_back(part.name);
  return names;
}

class GatherContext : public ::testing::Test {
 protected:
  GatherContext() {
    add_kinds_tree(source);
    set_stage_ordinal(0, 2);  // the third stage runs
  }
  RunFrameScope frame;
  ValueSource source;
};

TEST_F(GatherContext, AnEmptyContextGathersAtTheRoot) {
  const Capsa gathered = gather_context({}, source);
  ASSERT_TRUE(gathered.topic.has_value());
  EXPECT_EQ(shown(*gathered.topic), "[]");
  EXPECT_TRUE(gathered.nodes.sample.empty());
  EXPECT_TRUE(gathered_part_names(gathered).empty());
  EXPECT_TRUE(gathered.registers.empty());
  EXPECT_EQ(gathered.anchor, source.root());
}

TEST_F(GatherContext, OnePartPerCapsaAndOneSampleOfTheirNodes) {
  // Two capsae on one node: one reference, two items, two parts.
  const Capsa twice = gather_context(node_capsae({n1, n1}), source);
  EXPECT_EQ(shown(*twice.topic), "[t:n1 t:n1]");
  EXPECT_EQ(refs_of(twice.nodes.sample), (std::vector<NodeRef>{{n1, 3}}));
  EXPECT_EQ(gathered_part_names(twice), (Strings{"0", "1"}));
  EXPECT_EQ(twice.anchor, n1);

  // Ten distinct nodes: eight kept, two counted, ten parts.
  std::vector<NodeId> nodes;
  for (NodeId node = 20; node < 30; ++node) {
    source.add(node, 0, "c");
    nodes.push_back(node);
  }
  const Capsa ten = gather_context(node_capsae(nodes), source);
  EXPECT_EQ(ten.nodes.sample.refs().size(), 8u);
  EXPECT_EQ(ten.nodes.sample.further(), 2u);
  EXPECT_EQ(gathered_part_names(ten), (Strings{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  for (const NodePart& part : *ten.nodes.parts) EXPECT_FALSE(part.nodes.parts) << "a node's part has no parts";

  // A value capsa's part keeps its sample and shares its part list.
  Capsa valued = new_capsa(n2, Value::integer(4));
  valued.nodes.sample = sample_of({{n3, 1}}, 5);
  valued.nodes.parts = std::make_shared<const std::vector<NodePart>>(std::vector<NodePart>{NodePart("x", {})});
  Context context;
  context.push_back(valued);
  const Capsa one = gather_context(context, source);
  ASSERT_EQ(one.nodes.parts->size(), 1u);
  EXPECT_EQ(one.nodes.parts->at(0).nodes.parts, valued.nodes.parts) << "the same list, not a copy";
  EXPECT_EQ(one.nodes.parts->at(0).nodes.sample, valued.nodes.sample);
  EXPECT_EQ(one.nodes.sample.further(), 5u);
  EXPECT_EQ(context.size(), 1u) << "the context is only read";
}

}  // namespace
}  // namespace nilvo
