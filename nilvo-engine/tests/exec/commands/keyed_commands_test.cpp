// The keyed commands over the whole context and "group", by parsed stages and
// hand-built calls over nodes holding a key property.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Runs the keyed commands over capsae that stand at nodes holding a key property, then reads the
// surviving anchors to see which were kept and in what order. Stage texts are parsed and
// dispatched alone through run, or together with a following "count" through dispatch_counted;
// forms the parser refuses are built as calls and handed straight to keyed_commands or
// group_command. The stages read keys from the fixture's source, so nodes and properties go in
// before a stage runs. keyed_nodes hands out the same ids from 10 on each call, so a test that
// calls it again first puts a fresh source and kinds tree in place. Failures are read from the run
// frame with take_frame_error.
class KeyedCommands : public ::testing::Test {
 protected:
  KeyedCommands() { add_kinds_tree(source); }

  // Holds the address of the fixture's source, so assigning a fresh ValueSource to that member
  // between cases reaches later stages without further wiring. The other three pointers are null
  // for the stages run here.
  StageEnv env() const { return StageEnv{&source, nullptr, nullptr, nullptr}; }

  // Node capsae at 10, 11, ..., named "c10", ..., each holding its key as "k" (none for std::nullopt).
  Context keyed_nodes(const std::vector<std::optional<Value>>& keys) {
    Context context;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Ids follow the position in keys, so an expected {12, 10} reads as the third key's capsa
      // before the first's.
      const NodeId node = 10 + i;
      source.add(node, node_a, "c" + std::to_string(node));
      // std::nullopt leaves the property unset, while a Null value is stored as one; the cases
      // need both to show that they are treated alike.
      if (keys[i]) source.set_property(node, "k", *keys[i]);
      context.push_back(new_capsa(node, std::nullopt));
    }
    return context;
  }

  // "/a @| STAGE" through the stage table.
  Context run(const std::string& stage, Context context) {
    Stages stages = stages_of("/a @| " + stage);
    // A text that does not parse has no query, so there is no stage to fetch; the empty context is
    // returned in place of reading one.
    if (!stages.query) return {};
    return dispatch_command(stages.at(0), std::move(context), env());
  }

  // "/a @| STAGE | count", the pair fused.
  Context dispatch_counted(const std::string& stage, Context context) {
    Stages stages = stages_of("/a @| " + stage + " | count");
    if (!stages.query) return {};
    // Both stages go through the pipeline in one call, because the fused form exists only when
    // "count" directly follows the group; dispatching the first stage alone, as run does, would
    // gather members.
    return run_pipeline(stages.all(), 0, false, std::move(context), env());
  }

  // Declared before source, so the run frame is open before the kinds tree is built and closes
  // after the source is gone.
  RunFrameScope frame;
  ValueSource source;
};

// Anchors identify the capsae, since keyed_nodes gives each one a node of its own, and their
// sequence shows the output order too. Taking a span lets the same helper read a whole context and
// a group's members.
std::vector<NodeId> kept_anchors(std::span<const Capsa> context) {
  std::vector<NodeId> out;
  for (const Capsa& capsa : context) out.push_back(capsa.anchor);
  return out;
}

// Returns an optional so that integer keys, a stored Null and a missing key can share one braced
// list.
std::optional<Value> key_of(std::int64_t n) { return Value::integer(n); }
// An engaged optional holding a Null, unlike std::nullopt: keyed_nodes stores this one as the
// property's value.
const std::optional<Value> null_key_value = Value();

// Sorting is stable and puts Null last: keys 30, Null, 25, 30 on nodes 10 to 13 give 12 (25), then
// 10 and 13 (both 30, in context order), then 11. Where top, bottom, min_by and max_by drop a Null
// key, unique_by counts it as a key like others, so Null, missing, 1 keeps 10 and 12.
TEST_F(KeyedCommands, SelectionsAndOrdersByKey) {
  struct Case {
    const char* stage;
    std::vector<std::optional<Value>> keys;
    // Compared as a sequence, so a right selection in the wrong order fails too.
    std::vector<NodeId> kept;
  };
  // Counts select from the ranked rows. Keys 5, 9, Null, 7, 9 rank from the top as 11, 14, 13, 10:
  // "top(2)" takes the first two, "top(-1)" the last one, 10. From the bottom they rank 10, 13,
  // 11, 14, so "2..3" takes 13 and 11. Range ends are 1-based and inclusive. A count larger than
  // the number of rows, on either side of zero, keeps them all, and the smallest 64-bit integer is
  // among the cases because negating it would overflow.
  const std::vector<Case> cases = {
      {"sort_by(::k)", {key_of(30), null_key_value, key_of(25), key_of(30)}, {12, 10, 13, 11}},
      {"sort_by(::k)", {key_of(2), std::nullopt, key_of(1), null_key_value}, {12, 10, 11, 13}},
      {"top(2; ::k)", {key_of(5), key_of(9), null_key_value, key_of(7), key_of(9)}, {11, 14}},
      {"top(-1; ::k)", {key_of(5), key_of(9), null_key_value, key_of(7), key_of(9)}, {10}},
      {"bottom(2..3; ::k)", {key_of(5), key_of(9), null_key_value, key_of(7), key_of(9)}, {13, 11}},
      {"top(0; ::k)", {key_of(5), key_of(9)}, {}},
      {"top(..2; ::k)", {key_of(1), key_of(3), key_of(2)}, {11, 12}},
      {"top(10; ::k)", {key_of(1), key_of(3), key_of(2)}, {11, 12, 10}},
      {"bottom(1; ::k)", {key_of(3), key_of(1), key_of(1)}, {11}},
      {"min_by(::k)", {key_of(3), key_of(1), null_key_value, key_of(1)}, {11, 13}},
      {"max_by(::k)", {key_of(5), key_of(2), key_of(7), key_of(2)}, {12}},
      {"min_by(::k)", {null_key_value, null_key_value}, {}},
      {"unique_by(::k)", {key_of(1), Value::text("1"), key_of(2), Value::real(1.0)}, {10, 12}},
      {"unique_by(::k)", {null_key_value, std::nullopt, key_of(1)}, {10, 12}},
      {"unique_by(::k)", {Value::text("1"), key_of(1), key_of(2)}, {10, 12}},
      {"top(-2; ::k)", {key_of(5), key_of(1), key_of(3), key_of(4)}, {12, 11}},
      {"top(2..3; ::k)", {key_of(5), key_of(1), key_of(3), key_of(4)}, {13, 12}},
      {"top(-9223372036854775808; ::k)", {key_of(1), key_of(3), key_of(2)}, {11, 12, 10}},
      // A key that yields nothing is Null.
      {"top(5; ::k)", {std::nullopt, key_of(1), std::nullopt, key_of(2)}, {13, 11}},
      {"bottom(5; ::k)", {std::nullopt, key_of(1), std::nullopt, key_of(2)}, {11, 13}},
      {"max_by(::k)", {std::nullopt, key_of(1), std::nullopt}, {11}},
      {"min_by(::k)", {std::nullopt, key_of(1), std::nullopt}, {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    // keyed_nodes uses the same ids for each case and sets nothing for a missing key, so a "k"
    // left over from the case before could otherwise be read in its place.
    source = ValueSource();
    add_kinds_tree(source);
    const Context out = run(c.stage, keyed_nodes(c.keys));
    EXPECT_EQ(kept_anchors(out), c.kept);
    for (const Capsa& capsa : out) EXPECT_FALSE(capsa.topic.has_value()) << "node capsae stay node capsae";
    EXPECT_TRUE(run(c.stage, {}).empty()) << "an empty context";
  }
  // Null and missing keys are ordinary input: no case may leave an error in the frame.
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Whether a row holds a Null is decided before any key is compared. Nodes 14 [0, 2] and 11 [1, 1]
// have none and come first; then 10 [Null, 1], 13 [0, Null] and 12 [1, Null] follow. Placing Null
// last key by key would give 14, 13, 11, 12, 10 instead, so these rows tell the two orders apart.
TEST_F(KeyedCommands, SortByPutsEveryRowHoldingANullAfterTheOthers) {
  // Key rows (::k; ::j): [null, 1], [1, 1], [1, null], [0, null], [0, 2].
  const std::optional<Value> keys[][2] = {{null_key_value, key_of(1)}, {key_of(1), key_of(1)},
                                          {key_of(1), null_key_value}, {key_of(0), null_key_value},
                                          {key_of(0), key_of(2)}};
  Context context;
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    const NodeId node = 10 + i;
    source.add(node, node_a, "c" + std::to_string(node));
    source.set_property(node, "k", *keys[i][0]);
    source.set_property(node, "j", *keys[i][1]);
    context.push_back(new_capsa(node, std::nullopt));
  }
  // Null-free rows by their lists, then the rows holding a Null, ordered
  // among themselves with Null as the smallest value.
  EXPECT_EQ(kept_anchors(run("sort_by(::k; ::j)", std::move(context))), (std::vector<NodeId>{14, 11, 10, 13, 12}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The calls bypass the parser, so keyed_commands itself has to settle what a missing count, a
// missing key or a count of another type means. Each of these has a defined result and none
// throws.
TEST_F(KeyedCommands, TopWithoutACountOrWithoutKeys) {
  // Forms the parser refuses, built by hand.
  Call keyed;
  keyed.name = "top";
  keyed.args.push_back(CommandArg{ExpressionArg{relative_path("::k")}});
  // The only argument is an expression, which is taken as a key and not as a count.
  EXPECT_TRUE(keyed_commands(keyed, keyed_nodes({key_of(1), key_of(2)}), env(), false).empty()) << "no count keeps nothing";
  Call counted;
  // Here the count stands alone: each row's key list is empty, so no comparison separates the rows
  // and context order decides which three of the four stay, whatever their "k" holds.
  counted.name = "top";
  counted.args.push_back(CommandArg{LiteralArg{Value::integer(3)}});
  source = ValueSource();
  add_kinds_tree(source);
  EXPECT_EQ(kept_anchors(keyed_commands(counted, keyed_nodes({key_of(4), key_of(1), key_of(3), key_of(2)}), env(), false)),
            (std::vector<NodeId>{10, 11, 12}))
      << "empty keys all tie: the first three";
  Call max;
  // With no key the best key list is empty too, and every row ties with an empty list, so 4 and 1
  // are both kept.
  max.name = "max_by";
  source = ValueSource();
  add_kinds_tree(source);
  EXPECT_EQ(keyed_commands(max, keyed_nodes({key_of(4), key_of(1)}), env(), false).size(), 2u) << "no key: every capsa";
  Call real_count;
  real_count.name = "top";
  // 2.0 equals 2 as a key, but a count is judged by its type, so this call keeps nothing although
  // its key is valid.
  real_count.args.push_back(CommandArg{LiteralArg{Value::real(2.0)}});
  real_count.args.push_back(CommandArg{ExpressionArg{relative_path("::k")}});
  source = ValueSource();
  add_kinds_tree(source);
  EXPECT_TRUE(keyed_commands(real_count, keyed_nodes({key_of(1), key_of(2)}), env(), false).empty())
      << "a Float count is no count";
}

TEST_F(KeyedCommands, GroupGathersMembersUnderTheirKeyRegisters) {
  // Cities a, b, a make two groups: nodes 20 and 22 under "a", node 21 under "b".
  source.add(20, node_a, "u").add(21, node_a, "v").add(22, node_a, "w");
  source.set_property(20, "city", Value::text("a"))
      .set_property(21, "city", Value::text("b"))
      .set_property(22, "city", Value::text("a"));
  set_stage_ordinal(0, 0);
  const Context out = run("group(::city)", node_capsae({20, 21, 22}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].anchor, 20u);
  ASSERT_EQ(out[0].piped.size(), 2u);
  EXPECT_EQ(kept_anchors(out[0].piped.capsae()), (std::vector<NodeId>{20, 22}));
  ASSERT_TRUE(out[0].topic && out[0].topic->is(ValueTag::List));
  // The members are node capsae without a topic, so the group's list shows their names.
  EXPECT_EQ(record_or_list_to_text(*out[0].topic), "@(\"u\"; \"w\")");
  ASSERT_EQ(out[0].registers.size(), 1u);
  // The register takes its name from the key path, since the stage text gives no name of its own.
  EXPECT_EQ(out[0].registers[0].name, std::optional<std::string>("city"));
  EXPECT_EQ(display_text(out[0].registers[0].value), "a");
  EXPECT_EQ(out[0].registers[0].anchor, 20u);
  EXPECT_EQ(out[1].piped.size(), 1u);

  // The fused pair yields the same groups with member counts as topics. The key register stays,
  // and so does the sample: node 22 can still be found there although no member is kept.
  const Context counted = dispatch_counted("group(::city)", node_capsae({20, 21, 22}));
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(display_text(*counted[0].topic), "2");
  EXPECT_EQ(display_text(*counted[1].topic), "1");
  EXPECT_TRUE(counted[0].piped.empty()) << "counting keeps no members";
  EXPECT_EQ(display_text(counted[0].registers.at(0).value), "a");
  ASSERT_EQ(counted[0].nodes.sample.refs().size(), 2u);
  EXPECT_EQ(counted[0].nodes.sample.refs()[1].node, 22u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// Groups come in the order in which their keys first appear, not in key order: 2, 1, 2, 3, 1 gives
// groups for 2, 1 and 3. The gathering and the counting form must agree on that order, so both are
// checked against the same tables.
TEST_F(KeyedCommands, GroupsInFirstSeenOrderInBothModes) {
  // Keys 2, 1, 2, 3, 1 over nodes c10 .. c14.
  const std::vector<std::optional<Value>> keys = {key_of(2), key_of(1), key_of(2), key_of(3), key_of(1)};
  const Context members = run("group(::k)", keyed_nodes(keys));
  ASSERT_EQ(members.size(), 3u);
  // Key 2 sits at positions 0 and 2, key 1 at 1 and 4, key 3 at 3; adding 10 gives these nodes.
  const std::vector<std::vector<NodeId>> piped = {{10, 12}, {11, 14}, {13}};
  const char* const topics[] = {"@(\"c10\"; \"c12\")", "@(\"c11\"; \"c14\")", "@(\"c13\")"};
  const char* const group_keys[] = {"2", "1", "3"};
  for (std::size_t g = 0; g < members.size(); ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(kept_anchors(members[g].piped.capsae()), piped[g]);
    ASSERT_TRUE(members[g].topic && members[g].topic->is(ValueTag::List));
    EXPECT_EQ(record_or_list_to_text(*members[g].topic), topics[g]);
    ASSERT_EQ(members[g].registers.size(), 1u);
    EXPECT_EQ(members[g].registers[0].name, std::optional<std::string>("k"));
    EXPECT_EQ(display_text(members[g].registers[0].value), group_keys[g]);
    EXPECT_EQ(members[g].registers[0].anchor, piped[g].front()) << "the register sits at the first member";
    ASSERT_NE(members[g].nodes.parts, nullptr);
    ASSERT_EQ(members[g].nodes.parts->size(), piped[g].size());
    // Parts are numbered within the group, so the second group's members, 11 and 14, are parts "0"
    // and "1".
    for (std::size_t m = 0; m < piped[g].size(); ++m) EXPECT_EQ((*members[g].nodes.parts)[m].name, std::to_string(m));
  }

  source = ValueSource();
  add_kinds_tree(source);
  const Context counted = dispatch_counted("group(::k)", keyed_nodes(keys));
  ASSERT_EQ(counted.size(), 3u);
  const char* const counts[] = {"2", "2", "1"};
  for (std::size_t g = 0; g < counted.size(); ++g) {
    SCOPED_TRACE(g);
    ASSERT_TRUE(counted[g].topic.has_value());
    EXPECT_EQ(display_text(*counted[g].topic), counts[g]);
    EXPECT_TRUE(counted[g].piped.empty());
    EXPECT_EQ(display_text(counted[g].registers.at(0).value), group_keys[g]);
    // The counted form has no members to look at, so its sample is compared with the members the
    // other form gathered.
    std::vector<NodeId> sampled;
    for (const NodeRef& ref : counted[g].nodes.sample.refs()) sampled.push_back(ref.node);
    EXPECT_EQ(sampled, piped[g]) << "the members' sample";
  }

  // No key (the parser asks for one, so the call is built here): one group of all, in context order.
  source = ValueSource();
  add_kinds_tree(source);
  // Without key arguments all capsae share the same empty key, so none is dropped, not even for
  // lack of a value.
  const Context all = group_command({}, keyed_nodes(keys), env(), false);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(kept_anchors(all[0].piped.capsae()), (std::vector<NodeId>{10, 11, 12, 13, 14}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The key here is the topic itself, so the capsae can all stand at n1: grouping goes by value, not
// by node.
TEST_F(KeyedCommands, GroupKeysNullsAndFailures) {
  // 1, "1" and 1.0 are one key, held as the first one's; Null joins no group.
  Context context;
  for (Value v : {Value::integer(1), Value::text("1"), Value(), Value::real(1.0)}) context.push_back(new_capsa(n1, v));
  const Context one = run("group(k = $_)", std::move(context));
  ASSERT_EQ(one.size(), 1u);
  // Integer 1, text "1" and 1.0 are members; the Null is not.
  EXPECT_EQ(one[0].piped.size(), 3u);
  EXPECT_TRUE(one[0].registers.at(0).value.is(ValueTag::Integer));
  EXPECT_EQ(take_frame_error(), std::nullopt) << "a Null key is dropped silently";

  // Nine distinct member nodes: eight refs and one further.
  Context nine;
  for (NodeId node = 30; node < 39; ++node) nine.push_back(new_capsa(node, Value::integer(7)));
  // Gives each capsa a sample of one node, different from the others', so that merging the nine
  // meets the sample's limit of eight.
  for (std::size_t k = 0; k < nine.size(); ++k) nine[k].nodes = node_set_of_node(30 + k, 1);
  const Context counted = dispatch_counted("group(k = $_)", std::move(nine));
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].nodes.sample.refs().size(), 8u);
  EXPECT_EQ(counted[0].nodes.sample.further(), 1u);
  // The limit applies to the sample alone; the count still covers all nine members.
  EXPECT_EQ(display_text(*counted[0].topic), "9");
}

// A pairwise field files one register per name, so names and values must be equally many. The
// second capsa brings one value for the names a and b: it leaves the grouping and its failure is
// recorded, while the others still form groups [1, 2] with two members and [3, 4] with one.
TEST_F(KeyedCommands, AFailingPairwiseKeyDropsOnlyItsCapsa) {
  // "group(@(a; b) = $_)": the parser refuses a group field without a name,
  // so the call is built here.
  std::vector<CommandArg> args;
  args.push_back(CommandArg{PairsArg{Expr(ExprLiteral{list_value({Value::text("a"), Value::text("b")})}),
                                     Expr(ExprTopic{})}});
  Context context;
  for (Value v : {list_value({Value::integer(1), Value::integer(2)}), list_value({Value::integer(1)}),
                  list_value({Value::integer(1), Value::integer(2)}), list_value({Value::integer(3), Value::integer(4)})})
    context.push_back(new_capsa(n1, v));
  const Context groups = group_command(args, std::move(context), env(), false);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].piped.size(), 2u);
  EXPECT_EQ(groups[1].piped.size(), 1u);
  ASSERT_EQ(groups[0].registers.size(), 2u);
  EXPECT_EQ(groups[0].registers[1].name, std::optional<std::string>("b"));
  EXPECT_EQ(display_text(groups[1].registers[1].value), "4");
  // The groups are returned although the frame holds an error, so a caller that looks only at the
  // result would miss it. The message gives the number of names first, then the number of values.
  EXPECT_EQ(take_frame_error(), "the pairwise field's names and values differ in number, 2 and 1");
}

TEST_F(KeyedCommands, GroupKeysByPositionOrdinalAndTheLoneName) {
  // A lone text literal names a field holding Null: no capsa has a key.
  std::vector<CommandArg> lone;
  lone.push_back(CommandArg{LiteralArg{Value::text("k")}});
  // Both settings of the last argument are tried, because neither way of running the command may
  // make a group out of a Null key.
  EXPECT_TRUE(group_command(lone, value_capsae({1, 2}), env(), false).empty());
  EXPECT_TRUE(group_command(lone, value_capsae({1, 2}), env(), true).empty());

  // Keys are positional: (a, b) and (b, a) are two groups.
  source.add(20, node_a, "u").add(21, node_a, "v");
  source.set_property(20, "p", Value::text("a")).set_property(20, "q", Value::text("b"));
  source.set_property(21, "p", Value::text("b")).set_property(21, "q", Value::text("a"));
  // Node 20 gives the key (a, b) and node 21 gives (b, a). A comparison that ignored position
  // would join them.
  EXPECT_EQ(run("group(x = ::p; y = ::q)", node_capsae({20, 21})).size(), 2u);

  // Each capsa's key sees its own 1-based position.
  const Context by_position = run("group(o = $ord)", value_capsae({5, 5, 5}));
  ASSERT_EQ(by_position.size(), 3u);
  // All topics are 5, so only $ord can separate the capsae: the keys are 1, 2 and 3.
  for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(display_text(by_position[g].registers.at(0).value), std::to_string(g + 1));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A counted group is built afresh and not copied from its first member, whose captures, marks,
// bound nodes and edges would otherwise come along. Key a is held by nodes 10, 12 and 14 and
// counts 3, key b by 11 and counts 1; node 13 has a Null key and appears nowhere.
TEST_F(KeyedCommands, ACountedGroupHoldsItsKeyAndCountOnly) {
  set_stage_ordinal(0, 0);
  // Keys a, b, a, Null, a over c10 .. c14; every input carries lists that
  // must not reach a group.
  Context context = keyed_nodes({Value::text("a"), Value::text("b"), Value::text("a"), null_key_value, Value::text("a")});
  for (Capsa& capsa : context) {
    capsa.captures = {"c"};
    capsa.named_captures = {{"n", "c"}};
    capsa.marks = {Mark{std::string("m"), n1}};
    capsa.bound = {BoundNode{true, n1}};
    capsa.edges = {PathEdge{"ref", n1, n2}};
  }
  const Context counted = dispatch_counted("group(::k)", std::move(context));
  ASSERT_EQ(counted.size(), 2u);
  const char* const counts[] = {"3", "1"};
  const NodeId anchors[] = {10, 11};
  // A register's anchor is the first member alone, but its sample covers all members that hold the
  // key.
  const std::vector<NodeId> key_nodes[] = {{10, 12, 14}, {11}};
  for (std::size_t g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    const Capsa& group = counted[g];
    EXPECT_EQ(display_text(*group.topic), counts[g]);
    EXPECT_EQ(group.anchor, anchors[g]);
    EXPECT_TRUE(group.piped.empty() && group.captures.empty() && group.named_captures.empty());
    EXPECT_TRUE(group.marks.empty() && group.bound.empty() && group.edges.empty());
    ASSERT_EQ(group.registers.size(), 1u);
    EXPECT_EQ(group.registers[0].name, std::optional<std::string>("k"));
    EXPECT_EQ(group.registers[0].anchor, anchors[g]);
    // The key register gathers every member's key sample.
    std::vector<NodeId> sampled;
    for (const NodeRef& ref : group.registers[0].nodes.sample.refs()) sampled.push_back(ref.node);
    EXPECT_EQ(sampled, key_nodes[g]);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(KeyedCommands, ACountedGroupsFurtherNodesSaturate) {
  // Two members each counting nearly the most further nodes: the group's
  // count stops at the most, never wraps.
  Context context = value_capsae({7, 7});
  // The two together make 8589934000, above the 32-bit maximum of 4294967295; a wrapping sum would
  // show 4294966704.
  for (Capsa& capsa : context) capsa.nodes.sample.add_further(4294967000u);
  const Context counted = dispatch_counted("group(k = $_)", std::move(context));
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(display_text(*counted[0].topic), "2");
  EXPECT_EQ(counted[0].nodes.sample.further(), 4294967295u);
}

// add_key_samples matches fields to registers by index: only the second field has a node, so only
// the second register gains one. Lists of different length cannot be matched, so they throw
// std::logic_error and do not leave a register without its sample.
TEST(GroupKeySamples, KeyFieldsAndRegistersPairOneToOne) {
  std::vector<RegisterEntry> registers(2);
  std::vector<RecordField> fields(2);
  fields[1].value.nodes = node_set_of_node(n2, 1);
  add_key_samples(registers, fields);
  EXPECT_TRUE(registers[0].nodes.sample.empty());
  EXPECT_EQ(sampled_nodes(registers[1].nodes.sample), (Nodes{n2}));
  fields.pop_back();
  EXPECT_THROW(add_key_samples(registers, fields), std::logic_error);
}

}  // namespace
}  // namespace nilvo
