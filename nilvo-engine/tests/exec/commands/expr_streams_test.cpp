// The expression stage and ungroup over hand-built contexts, their routes
// through the dispatcher, and the edges of the context signature.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// A leaf under the root, without children.
constexpr NodeId lone = 9;

// The node set, anchor and ordinal are the same for each register made here, so tests tell
// registers apart by name and value. Passing nullopt makes an unnamed one.
Register named_register(std::optional<std::string> name, std::int64_t value) {
  return Register{{}, std::move(name), Value::integer(value), node_a, 1};
}

// An unnamed register is listed as "-", so its place in the order can be checked too.
std::vector<std::string> register_names(const Capsa& capsa) {
  std::vector<std::string> names;
  for (const Register& r : capsa.registers) names.push_back(r.name.value_or("-"));
  return names;
}

// The text carries the value's kind, so the integer 6 is "i:6" and the text old is "t:old"; a
// capsa without a topic reads "node".
std::string shown_topic(const Capsa& capsa) { return capsa.topic ? shown(*capsa.topic) : "node"; }

// A capsa carrying something in every list, with a node set that has parts,
// so what a stage keeps and what it replaces shows.
Capsa laden_capsa(NodeId anchor) {
  // The topic "old" and the node n3 in the set below are markers: a stage that replaces both must
  // show neither, as when "/n2::w" gives the topic 6 and a sample of n2 alone.
  Capsa capsa = new_capsa(anchor, Value::text("old"));
  capsa.registers = {named_register("r", 1)};
  capsa.captures = {"c1"};
  capsa.named_captures = {{"g", "x"}};
  capsa.marks = {Mark{"m", n2}};
  capsa.bound = {BoundNode{true, n3}};
  capsa.edges = {PathEdge{"ref", n1, n2}};
  std::vector<NodeSet> parts = {node_set_of_node(n3, 1)};
  capsa.nodes = node_set_of_positions(std::move(parts));
  return capsa;
}

// A group is a capsa with members in piped. An empty member list is allowed and gives a capsa that
// has the topic "group" but nothing to open.
Capsa capsa_group(NodeId anchor, std::vector<Capsa> members) {
  Capsa group = new_capsa(anchor, Value::text("group"));
  group.piped = std::move(members);
  return group;
}

// Drives the streams directly, without settings for libraries or environments. One run frame spans
// the whole test, so an error left untaken by one call would still be there at the next check.
class ExprStreams : public ::testing::Test {
 protected:
  ExprStreams() {
    add_kinds_tree(source);
    source.add(lone, 0, "lone");
    // Gives the three children rising k values, 1, 2 and 3, so that a condition on k picks a
    // different number of them for each bound.
    source.set_property(n1, "k", Value::integer(1))
        .set_property(n2, "k", Value::integer(2))
        .set_property(n3, "k", Value::integer(3));
    set_stage_ordinal(0, 1);  // stage 2 runs
  }

  StageEnv env() { return StageEnv{&source, &state, nullptr, nullptr}; }

  // Declared first, so the frame exists before the constructor body sets the stage ordinal and
  // outlives source and state.
  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

TEST_F(ExprStreams, TheExpressionStageMapsOrFansOutEveryCapsa) {
  struct Case {
    const char* what;
    // A function rather than a context, because the stage consumes what it is given; each case
    // builds its own when it runs.
    std::function<Context()> context;
    const char* expr;
    Strings topics;
    Nodes anchors;
    Nodes sampled;                   // of every output
    std::vector<std::size_t> piped;  // members per output
  };
  auto one = [](Capsa capsa) {
    Context context;
    context.push_back(std::move(capsa));
    return context;
  };
  const std::vector<Case> cases = {
      {"an empty context", [] { return Context{}; }, "/*::w", {}, {}, {}, {}},
      {"no value gives one Null topic", [] { return node_capsae({lone}); }, "/*::w", {"null"}, {lone}, {}, {0}},
      {"one value replaces the topic and the nodes", [&] { return one(laden_capsa(node_a)); }, "/n2::w", {"i:6"},
       {node_a}, {n2}, {0}},
      {"three values fan out in order", [&] { return one(laden_capsa(node_a)); }, "/*::w", {"i:5", "i:6", "i:7"},
       {node_a, node_a, node_a}, {n1, n2, n3}, {0, 0, 0}},
      // A group's relative paths start at its members, never at its own anchor.
      {"a group folds three values into a List", [&] { return one(capsa_group(lone, node_capsae({node_a}))); },
       "/*::w", {"[i:5 i:6 i:7]"}, {lone}, {n1, n2, n3}, {1}},
      {"a group with one value", [&] { return one(capsa_group(node_a, node_capsae({node_a, lone}))); }, "/n2::w",
       {"i:6"}, {node_a}, {n2}, {2}},
      {"a group without values", [&] { return one(capsa_group(node_a, node_capsae({lone}))); }, "/*::w", {"null"},
       {node_a}, {}, {1}},
  };
  for (const Case& c : cases) {
    ParsedOperand parsed = parse_operand(c.expr);
    // Taken before the stage runs, because source is shared by the cases and its counters keep
    // growing.
    const int asks_before = source.property_asks("w") + source.property_asks("k");
    Context out = expr_stage_stream(c.context(), parsed.operand(), env());
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.what;
    std::vector<std::string> topics;
    Nodes anchors;
    std::vector<std::size_t> piped;
    for (const Capsa& capsa : out) {
      topics.push_back(shown_topic(capsa));
      anchors.push_back(capsa.anchor);
      piped.push_back(capsa.piped.size());
      // Only what this evaluation touched, paired with the running stage, and no parts.
      EXPECT_EQ(sampled_nodes(capsa.nodes.sample), c.sampled) << c.what;
      for (const NodeRef& ref : capsa.nodes.sample.refs()) EXPECT_EQ(ref.ordinal, 2u) << c.what;
      EXPECT_TRUE(capsa.nodes.parts == nullptr || capsa.nodes.parts->empty()) << c.what;
    }
    EXPECT_EQ(topics, c.topics) << c.what;
    EXPECT_EQ(anchors, c.anchors) << c.what;
    EXPECT_EQ(piped, c.piped) << c.what;
    // Applies to the empty context, the one case without outputs: with no capsa to evaluate for,
    // the expression must not touch the source.
    if (c.topics.empty()) {
      EXPECT_EQ(source.property_asks("w") + source.property_asks("k"), asks_before) << c.what;
    }
  }
}

TEST_F(ExprStreams, TheOrdinalCountsInputCapsaeAlsoAfterAFanOut) {
  // The children whose k is at least the capsa's "$ord", read from inside the
  // step's condition through the enclosing scope.
  ParsedOperand parsed = parse_operand("/*[::k >= $ord]::k");
  // Walks to the first step's first condition and its comparison. std::get throws if the parsed
  // tree has another shape, so a change in the parser stops the test here.
  auto& step = std::get<PlainStep>(std::get<ExprPath>(parsed.operand().node).branch.steps.front().node);
  auto& compare = std::get<PredicateCompare>(std::get<StepFilterExpr>(step.predicates.front().node).predicate.node);
  ASSERT_EQ(compare.right.kind(), ExprKind::Ordinal);
  // The old right side is moved into a new node that becomes its child, so "$ord" is looked up one
  // scope further out: it means the input capsa's position, not that of the child being tested.
  compare.right = Expr(ExprOuter{make_expr(std::move(compare.right))});

  // The three capsae share one anchor, so their position is all that can make the results differ.
  // Ordinal 1 lets k = 1, 2, 3 pass, ordinal 2 lets 2 and 3 pass, and ordinal 3 just 3, six
  // outputs in all.
  const Context out = expr_stage_stream(node_capsae({node_a, node_a, node_a}), parsed.operand(), env());
  EXPECT_EQ(take_frame_error(), std::nullopt);
  std::vector<std::string> topics;
  for (const Capsa& capsa : out) topics.push_back(shown_topic(capsa));
  // Counted over outputs, the second capsa would see 4 and give Null.
  EXPECT_EQ(topics, (Strings{"i:1", "i:2", "i:3", "i:2", "i:3", "i:3"}));
}

TEST_F(ExprStreams, FannedOutCopiesCarryEveryListOfTheirCapsa) {
  // A separate capsa to compare with, since the context is moved into the stage.
  const Capsa model = laden_capsa(node_a);
  Context context;
  context.push_back(laden_capsa(node_a));
  context.push_back(laden_capsa(node_a));
  ParsedOperand parsed = parse_operand("/*::w");
  // An outer collector: the stage opens and closes its own, leaving the stack as it was.
  begin_node_sample();
  Context out = expr_stage_stream(std::move(context), parsed.operand(), env());
  // The first end closes the collector opened above; the second finds none. A collector left open
  // by the stage would make the second call return a value, and one closed too many would make the
  // first return nothing.
  EXPECT_TRUE(end_node_sample().has_value());
  EXPECT_FALSE(end_node_sample().has_value());
  ASSERT_EQ(out.size(), 6u);
  for (const Capsa& capsa : out) {
    EXPECT_EQ(register_names(capsa), (std::vector<std::string>{"r"}));
    EXPECT_EQ(capsa.captures, model.captures);
    EXPECT_EQ(capsa.named_captures, model.named_captures);
    EXPECT_EQ(capsa.marks, model.marks);
    EXPECT_EQ(capsa.bound, model.bound);
    EXPECT_EQ(capsa.edges, model.edges);
  }
  // The copies of one capsa stay together: outputs 0 to 2 come from the first capsa and 3 to 5
  // from the second, so index 3 starts again at 5.
  EXPECT_EQ(shown_topic(out[3]), "i:5");
}

// Goes through parsed stages instead of calling the streams, so it checks that the dispatcher
// sends each to its stream. The results are chosen to be recognizable: "$ord" counts the capsae,
// and ungroup turns one group into its two members.
TEST_F(ExprStreams, TheDispatcherRoutesBothStages) {
  Stages expression = stages_of("/x | $ord");
  Context out = dispatch_command(expression.at(0), node_capsae({node_a, lone}), env());
  EXPECT_EQ(take_frame_error(), std::nullopt);
  std::vector<std::string> topics;
  for (const Capsa& capsa : out) topics.push_back(shown_topic(capsa));
  EXPECT_EQ(topics, (Strings{"i:1", "i:2"}));

  Stages ungroup = stages_of("/x @| ungroup");
  Context groups;
  groups.push_back(capsa_group(node_a, node_capsae({n1, n2})));
  out = dispatch_command(ungroup.at(0), std::move(groups), env());
  EXPECT_EQ(take_frame_error(), std::nullopt);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].anchor, n2);
}

// Two groups, one of them without members, stand next to a plain capsa. Four outputs are expected:
// the plain one, the two members of the first group, and the group that has nothing to open.
TEST(Ungroup, OpensOneLevelOfGroupsWithTheirRegistersAfterTheMembersOwn) {
  Capsa plain = laden_capsa(n1);
  Capsa member_b = new_capsa(n2, Value::integer(2));
  member_b.registers = {named_register("b", 2)};
  Capsa member_nested = capsa_group(n3, node_capsae({n1}));
  member_nested.registers = {named_register("c", 3)};
  Capsa group = capsa_group(node_a, {});
  group.piped.push_back(std::move(member_b));
  group.piped.push_back(std::move(member_nested));
  group.registers = {named_register("a", 1), named_register(std::nullopt, 0)};
  group.captures = {"dropped"};

  Context context;
  // Copied, not moved, because the checks below compare the output with plain.
  context.push_back(plain);
  context.push_back(std::move(group));
  context.push_back(capsa_group(lone, {}));  // no members: passes as it is
  const Context out = ungroup_stream(std::move(context));

  ASSERT_EQ(out.size(), 4u);
  // Unchanged, lists and nodes included.
  EXPECT_EQ(out[0].anchor, n1);
  EXPECT_EQ(shown_topic(out[0]), "t:old");
  EXPECT_EQ(register_names(out[0]), (std::vector<std::string>{"r"}));
  EXPECT_EQ(out[0].captures, plain.captures);
  EXPECT_EQ(out[0].nodes.sample, plain.nodes.sample);
  EXPECT_EQ(out[0].nodes.parts, plain.nodes.parts);

  EXPECT_EQ(out[1].anchor, n2);
  EXPECT_EQ(shown_topic(out[1]), "i:2");
  // The member's own b comes first, then the group's registers in their order, the unnamed one
  // included. The group's captures are not passed on.
  EXPECT_EQ(register_names(out[1]), (std::vector<std::string>{"b", "a", "-"}));
  EXPECT_EQ(out[1].registers[1].value.as_int(), 1);
  EXPECT_TRUE(out[1].captures.empty());

  // A member that is a group stays one, its own members untouched.
  EXPECT_EQ(out[2].anchor, n3);
  EXPECT_EQ(register_names(out[2]), (std::vector<std::string>{"c", "a", "-"}));
  ASSERT_EQ(out[2].piped.size(), 1u);
  // The inner member n1 gets none of the registers: they go to the direct members of the opened
  // group and no deeper.
  EXPECT_TRUE(out[2].piped.capsae()[0].registers.empty());

  EXPECT_EQ(out[3].anchor, lone);
  EXPECT_TRUE(out[3].piped.empty());

  EXPECT_TRUE(ungroup_stream(Context{}).empty());
}

TEST(ContextSignatureEdges, OnlyTopicsNodesAndNamedRegistersCount) {
  Capsa base = new_capsa(n1, Value::integer(1));
  // x occurs twice, first as 1 and last as 3, with y between them. The signature is therefore
  // expected to be x = 3, then y = 2.
  base.registers = {named_register("x", 1), named_register("y", 2), named_register("x", 3)};

  // One pair per name, at the first one's place, with the last one's value.
  const ContextSignature signature = context_signature({base});
  ASSERT_EQ(signature.size(), 1u);
  ASSERT_EQ(signature[0].named_registers.size(), 2u);
  EXPECT_EQ(signature[0].named_registers[0].name, "x");
  EXPECT_EQ(signature[0].named_registers[0].value.as_int(), 3);
  EXPECT_EQ(signature[0].named_registers[1].name, "y");

  // Differs from base in everything a signature should ignore: the node set's ordinal and nodes,
  // an unnamed register in front, members, captures, marks and edges. Topic, anchor and named
  // registers stay the same.
  Capsa other = base;
  other.nodes = node_set_of_node(n3, 7);
  other.registers.insert(other.registers.begin(), named_register(std::nullopt, 9));
  other.piped = node_capsae({n2});
  other.captures = {"c"};
  other.marks = {Mark{"m", n2}};
  other.edges = {PathEdge{"ref", n1, n2}};
  EXPECT_TRUE(signatures_equal(signature, context_signature({other})));

  // NaN equals nothing, so a context holding one never matches, not even itself.
  Context nan;
  nan.push_back(new_capsa(n1, Value::real(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_FALSE(signatures_equal(context_signature(nan), context_signature(nan)));
  Capsa nan_register = base;
  // The last register is the second x, whose value is the one the signature takes. In the first x
  // the NaN would be replaced by the later 3 and would not show.
  nan_register.registers.back().value = Value::real(std::nan(""));
  EXPECT_FALSE(signatures_equal(context_signature({nan_register}), context_signature({nan_register})));
}

}  // namespace
}  // namespace nilvo
