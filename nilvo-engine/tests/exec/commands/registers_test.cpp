// Registers filed and read back: the push, the fields push, the aggregate push
// and the recall stage, dispatched from parsed stages over hand-built capsae,
// and the recall operand inside an expression push.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/register/register.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// The command number that dispatched pushes are expected to stamp on their registers. It has to
// agree with the set_stage_ordinal(0, 1) call in the fixture, and it differs from the 1 that
// filed() writes, so the two origins can be told apart.
constexpr std::uint32_t stage_two = 2;

// `shown`, with records as "%(name = item; …)".
std::string text_of(const Value& v) {
  if (v.is(ValueTag::List)) {
    std::string out = "@(";
    // The opener "@(" is two characters long, so a size above 2 means an item has already been
    // written and a separator is due. Items go back through text_of, so records nested in a list
    // keep their record form.
    for (const Value& item : v.as_list()) out += (out.size() > 2 ? "; " : "") + text_of(item);
    return out + ")";
  }
  // Anything that is neither a list nor a record is left to `shown`, which gives forms such as
  // "i:4", "t:x" and "null".
  if (!v.is(ValueTag::Record)) return shown(v);
  std::string out = "%(";
  for (const Field& field : v.as_record()) out += (out.size() > 2 ? "; " : "") + field.name + " = " + text_of(field.value);
  return out + ")";
}

// A set without a part list gives the same empty result as one whose list is empty, so callers can
// compare names without checking the pointer first.
Strings part_names(const NodeSet& set) {
  Strings names;
  if (set.parts)
    for (const NodePart& part : *set.parts) names.push_back(part.name);
  return names;
}

// The anchor is always node_a while the nodes come from the argument. A test that sees n1 to n4 in
// a sample therefore knows they came from the register's nodes and not from its anchor.
Register filed(std::optional<std::string> name, std::int64_t value, NodeId node) {
  return Register{node_set_of_node(node, 1), std::move(name), Value::integer(value), node_a, 1};
}

// (unnamed, 1), (a, 2), (a, 3), (b, 4), each filed from one node of its own.
std::vector<Register> four_registers() {
  // The repeated name "a" is what most recall tests lean on: by name the later register wins (3 at
  // n3), while by position both stay reachable. The unnamed first entry shows which views leave it
  // out.
  return {filed(std::nullopt, 1, n1), filed("a", 2, n2), filed("a", 3, n3), filed("b", 4, n4)};
}

// Holds the source and join state that run() passes by pointer, so a test can set properties
// beforehand and count property reads afterwards. Errors raised by a stage are read from the run
// frame with take_frame_error.
class Registers : public ::testing::Test {
 protected:
  Registers() {
    add_kinds_tree(source);
    // The shared tree is extended with a fourth node so that each of the four registers can have a
    // node of its own.
    source.add(n4, node_a, "n4");
    set_stage_ordinal(0, 1);  // stage 2 runs
  }

  // The only stage of "/x" and the stage text, run through the dispatcher.
  Context run(std::string_view stage_text, Context context) {
    // The "/x" prefix only makes the text a whole query for the parser. The path is not evaluated
    // here; the stage works on the context the caller built.
    std::optional<Query> query = parse_text("/x " + std::string(stage_text));
    // ADD_FAILURE is used because the ASSERT macros need a function returning void. The caller
    // gets an empty context back, which is why tests assert the size before they touch front().
    if (!query || query->pipeline.size() != 1) {
      ADD_FAILURE() << "not one stage: " << stage_text;
      return {};
    }
    return dispatch_command(query->pipeline.front(), std::move(context), StageEnv{&source, &state, nullptr, nullptr});
  }

  // The capsa is anchored at node_a. A topic of std::nullopt makes a node capsa, which is not the
  // same as a capsa whose topic is a null Value.
  static Context one_capsa(std::optional<Value> topic, std::vector<Register> registers = {}) {
    Context context;
    context.push_back(new_capsa(node_a, std::move(topic)));
    context.front().registers = std::move(registers);
    return context;
  }

  // Declared first, so the frame exists before the constructor body sets the stage ordinal and is
  // destroyed after the other members.
  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

TEST_F(Registers, RecallStageReadsEachReferenceWithItsNodes) {
  struct Case {
    const char* stage;
    const char* value;
    Nodes nodes;
    Strings parts;
  };
  // Positions count from 1, so "$.1" is the first of the four registers and "$.5" is past the end.
  // "$.0" also reads the first one, and "$." reads the last. In the "@." view the parts are named
  // from 0 instead.
  const Case cases[] = {
      {"| $.", "i:4", {n4}, {}},
      {"| $.1", "i:1", {n1}, {}},
      {"| $.0", "i:1", {n1}, {}},
      {"| $.5", "null", {}, {}},
      {"| $.a", "i:3", {n3}, {}},
      {"| $.zz", "null", {}, {}},
      {"| @.", "@(i:1; i:2; i:3; i:4)", {n1, n2, n3, n4}, {"0", "1", "2", "3"}},
      // The register that lost its name to a later one contributes no nodes.
      {"| %.", "%(a = i:3; b = i:4)", {n3, n4}, {"a", "b"}},
      {"| %%.", "%(.1 = i:1; a = i:3; b = i:4)", {n1, n3, n4}, {".1", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    Context context = one_capsa(Value::text("old"), four_registers());
    // The capsa starts with a topic and a node that the recall must replace. For "$.5" the
    // expected nodes are empty, so an n2 left behind would fail the case.
    context.front().nodes = node_set_of_node(n2, 1);
    const Context out = run(c.stage, std::move(context));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out.front().topic.has_value());
    EXPECT_EQ(text_of(*out.front().topic), c.value);
    EXPECT_EQ(sampled_nodes(out.front().nodes.sample), c.nodes);
    EXPECT_EQ(part_names(out.front().nodes), c.parts);
    // The recalled registers stay filed.
    EXPECT_EQ(out.front().registers.size(), 4u);
    EXPECT_EQ(out.front().anchor, node_a);
  }
  // Recalling a missing position or name gives null without reporting an error.
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(Registers, ViewPartsCarryTheWinningRegistersNodes) {
  const NodeSet nodes = recall_register_nodes(four_registers(), RecallRef{RecallKind::Percent, 0, {}});
  EXPECT_EQ(sampled_nodes(part_named(nodes, "a").sample), (Nodes{n3}));
  EXPECT_EQ(sampled_nodes(part_named(nodes, "b").sample), (Nodes{n4}));

  // One entry per distinct name: the unnamed register is left out and the two "a" registers
  // collapse into the later one. The fields built below must choose the same winners, or values
  // and nodes would stop matching.
  const std::vector<NodePart> named = named_register_nodes(four_registers());
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].name, "a");
  EXPECT_EQ(sampled_nodes(named[0].nodes.sample), (Nodes{n3}));
  const Fields fields = named_register_fields(four_registers());
  EXPECT_EQ(text_of(Value::record(fields)), "%(a = i:3; b = i:4)");
}

// The sample alone agrees with the node side for every reference, parts aside.
TEST_F(Registers, TheSampleAloneIsTheNodeSidesSample) {
  struct Case {
    RecallRef ref;
    Nodes nodes;
  };
  // Each RecallRef carries a kind, a position and a name, and only the member that suits the kind
  // matters. Position 0 stands for the first register here, as "$.0" does in the stage test.
  const Case cases[] = {
      {RecallRef{RecallKind::Topic, 0, {}}, {n4}},
      {RecallRef{RecallKind::Position, 0, {}}, {n1}},
      {RecallRef{RecallKind::Name, 0, "a"}, {n3}},
      {RecallRef{RecallKind::Name, 0, "zz"}, {}},
      {RecallRef{RecallKind::At, 0, {}}, {n1, n2, n3, n4}},
      {RecallRef{RecallKind::Percent, 0, {}}, {n3, n4}},
      {RecallRef{RecallKind::PercentPercent, 0, {}}, {n1, n3, n4}},
  };
  const std::vector<Register> registers = four_registers();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ref.kind));
    const NodeSample sample = recall_register_sample(registers, c.ref);
    EXPECT_EQ(sampled_nodes(sample), c.nodes);
    EXPECT_EQ(sample, recall_register_nodes(registers, c.ref).sample);
    // With no registers at all, each kind of reference gives an empty sample, including the views.
    EXPECT_TRUE(recall_register_sample({}, c.ref).empty());
  }

  // Ten registers at ten nodes: eight pairs kept, two counted.
  std::vector<Register> ten;
  // Nodes 100 to 109 are one more than the sample can hold twice over: the first eight, 100 to
  // 107, stay as refs in filing order, and 108 and 109 survive only in the count returned by
  // further().
  for (NodeId node = 100; node < 110; ++node) ten.push_back(filed(std::nullopt, 0, node));
  const NodeSample merged = recall_register_sample(ten, RecallRef{RecallKind::At, 0, {}});
  EXPECT_EQ(merged.refs().size(), 8u);
  EXPECT_EQ(merged.refs().front().node, 100u);
  EXPECT_EQ(merged.refs().back().node, 107u);
  EXPECT_EQ(merged.further(), 2u);
}

TEST_F(Registers, APartIsLookedUpInTheRegisterOrInTheView) {
  struct Case {
    RecallRef ref;
    const char* part;
    Nodes nodes;
  };
  // Part names follow the view: "2" in the At view counts from 0 and is the third register, at n3,
  // whereas ".1" in the PercentPercent view counts from 1 and is the unnamed first register. A
  // position past the end, here 9 of 4, gives no nodes whatever part is asked for.
  const Case cases[] = {
      // A selected register without that part: its own sample, no parts.
      {RecallRef{RecallKind::Name, 0, "a"}, "zz", {n3}},
      {RecallRef{RecallKind::Percent, 0, {}}, "a", {n3}},
      {RecallRef{RecallKind::At, 0, {}}, "2", {n3}},
      {RecallRef{RecallKind::PercentPercent, 0, {}}, ".1", {n1}},
      // A view without the part: the view's merged sample.
      {RecallRef{RecallKind::Percent, 0, {}}, ".1", {n3, n4}},
      {RecallRef{RecallKind::Position, 9, {}}, "a", {}},
  };
  const std::vector<Register> registers = four_registers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const NodeSet part = recall_register_part(registers, c.ref, c.part);
    EXPECT_EQ(sampled_nodes(part.sample), c.nodes);
    EXPECT_TRUE(part_names(part).empty());
  }

  // The last register's own part list holds "k": its sample, its list shared.
  const NodeSet inner = node_set_from_parts({NodePart{"deep", node_set_of_node(n2, 1)}});
  std::vector<Register> nested = four_registers();
  // The name "k" appears twice on purpose. The lookup takes the first match, so the result is the
  // sample of `inner` with n2, not n4.
  nested.back().nodes = node_set_from_parts({NodePart{"k", inner}, NodePart{"k", node_set_of_node(n4, 1)}});
  const NodeSet k = recall_register_part(nested, RecallRef{RecallKind::Topic, 0, {}}, "k");
  EXPECT_EQ(sampled_nodes(k.sample), (Nodes{n2}));
  EXPECT_EQ(k.parts, inner.parts);
}

TEST_F(Registers, APositionPastTheCountNeverWraps) {
  std::vector<Register> two = {filed("a", 1, n1), filed("b", 2, n2)};
  // The largest 64-bit value is where careless arithmetic shows: adding one gives 0, which would
  // read the first register, and a signed conversion gives -1. Both must be avoided and the answer
  // must be null with no nodes.
  const RecallRef huge{RecallKind::Position, std::numeric_limits<std::uint64_t>::max(), {}};
  EXPECT_TRUE(recall_register_value(two, huge).is_null());
  EXPECT_TRUE(recall_register_nodes(two, huge).sample.empty());

  // The same through the parser: all twenty digits fit and are a position.
  const Context out = run("| $.18446744073709551615", one_capsa(Value::integer(0), std::move(two)));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out.front().topic->is_null());
  EXPECT_TRUE(out.front().nodes.sample.empty());
}

TEST_F(Registers, WithoutRegistersTheViewsAreEmptyAndTheOthersNull) {
  // The views give an empty container of their own kind, a list for "@." and a record for the
  // other two, while references to a single register give null.
  const std::pair<const char*, const char*> cases[] = {
      {"| @.", "@()"}, {"| %.", "%()"}, {"| %%.", "%()"}, {"| $.", "null"}, {"| $.1", "null"}, {"| $.a", "null"}};
  for (const auto& [stage, value] : cases) {
    SCOPED_TRACE(stage);
    // A node capsa has a topic after a recall in every case.
    const Context out = run(stage, Context{new_capsa(n1, std::nullopt)});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out.front().topic.has_value());
    EXPECT_EQ(text_of(*out.front().topic), value);
    EXPECT_TRUE(out.front().nodes.sample.empty());
  }
}

TEST_F(Registers, APushFilesTheTopicAndANodeCapsaGetsAMark) {
  Context context;
  context.push_back(new_capsa(n1, std::nullopt));
  // An engaged topic holding null, unlike the first capsa's absent one. It must be filed as a
  // register with a null value and must not turn into a mark.
  context.push_back(new_capsa(n2, Value()));
  context.push_back(new_capsa(n3, Value::integer(7)));
  // The nodes point at n4 while the anchor is n3, so the checks below can tell whether the
  // register took each from the right place.
  context.back().nodes = node_set_from_parts({NodePart{"f", node_set_of_node(n4, 1)}});

  Context out = run("| .", std::move(context));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].registers.empty());
  EXPECT_FALSE(out[0].topic.has_value());
  EXPECT_EQ(out[0].marks, (std::vector<Mark>{Mark{std::nullopt, n1}}));

  ASSERT_EQ(out[1].registers.size(), 1u);
  EXPECT_TRUE(out[1].registers[0].value.is_null());
  EXPECT_FALSE(out[1].registers[0].name.has_value());
  EXPECT_TRUE(out[1].topic->is_null());
  EXPECT_TRUE(out[1].marks.empty());

  ASSERT_EQ(out[2].registers.size(), 1u);
  const Register& reg = out[2].registers[0];
  EXPECT_EQ(text_of(reg.value), "i:7");
  EXPECT_EQ(reg.anchor, n3);
  EXPECT_EQ(reg.command, stage_two);
  EXPECT_EQ(sampled_nodes(reg.nodes.sample), (Nodes{n4}));
  EXPECT_EQ(reg.nodes.parts, out[2].nodes.parts);  // shared, not copied
  EXPECT_EQ(text_of(*out[2].topic), "i:7");

  // The second push runs on the result of the first, so back() is the newest entry. Its name "k"
  // sets it apart from the unnamed one filed before.
  out = run("| .k", std::move(out));
  EXPECT_EQ(out[0].marks.back(), (Mark{std::string("k"), n1}));
  EXPECT_EQ(out[2].registers.back().name, std::optional<std::string>("k"));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(Registers, AFiledRegisterKeepsItsValueWhenTheTopicChanges) {
  Context out = run("| .l", one_capsa(list_value({Value::integer(1)})));
  ASSERT_EQ(out.size(), 1u);
  // The topic is changed in place after the push. If the register still shared that storage, it
  // would show both items instead of just the 1.
  out.front().topic->mutable_list().push_back(Value::integer(2));
  EXPECT_EQ(text_of(*out.front().topic), "@(i:1; i:2)");
  EXPECT_EQ(text_of(out.front().registers.at(0).value), "@(i:1)");
}

TEST_F(Registers, AFieldsPushFilesEachFieldWithItsPart) {
  Context context = one_capsa(Value::record({Field{"a", Value::integer(1)}, Field{"b", Value::text("x")}}));
  // Each part bears the name of a field, which is how a register gets the nodes of its own field:
  // "a" ends with n1 and "b" with n2, not the union of both.
  context.front().nodes =
      node_set_from_parts({NodePart{"a", node_set_of_node(n1, 1)}, NodePart{"b", node_set_of_node(n2, 1)}});
  const Context out = run("| .%", std::move(context));
  ASSERT_EQ(out.size(), 1u);
  const std::vector<Register>& regs = out.front().registers;
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].name, std::optional<std::string>("a"));
  EXPECT_EQ(text_of(regs[0].value), "i:1");
  EXPECT_EQ(sampled_nodes(regs[0].nodes.sample), (Nodes{n1}));
  EXPECT_EQ(regs[1].name, std::optional<std::string>("b"));
  EXPECT_EQ(text_of(regs[1].value), "t:x");
  EXPECT_EQ(sampled_nodes(regs[1].nodes.sample), (Nodes{n2}));
  EXPECT_EQ(regs[1].command, stage_two);
  // The fields push leaves the record in place as the topic.
  EXPECT_EQ(text_of(*out.front().topic), "%(a = i:1; b = t:x)");

  // No fields: nothing filed, nothing wrong.
  EXPECT_TRUE(run("| .%", one_capsa(Value::record({}))).front().registers.empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(Registers, AFieldsPushOnAnotherTopicNamesItsKindAndPassesTheCapsaOn) {
  const std::pair<std::optional<Value>, const char*> cases[] = {
      {list_value({Value::integer(1)}), "a list"},
      {Value::integer(5), "a number"},
      {Value::real(2.5), "a number"},
      {Value(), "a node with no topic"},
      {std::nullopt, "a node with no topic"},
      {Value::boolean(true), "a boolean"},
      {Value::text("s"), "text"},
  };
  for (const auto& [topic, word] : cases) {
    SCOPED_TRACE(word);
    // One register is filed beforehand, so a count of 1 afterwards shows that the refused push
    // added nothing and dropped nothing.
    const Context out = run("| .%", one_capsa(topic, {filed("r", 9, n1)}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().registers.size(), 1u);
    // A null topic and an absent one share the same wording in the error, so this check makes sure
    // the capsa still keeps them apart.
    EXPECT_EQ(out.front().topic.has_value(), topic.has_value());
    if (topic) {
      EXPECT_EQ(text_of(*out.front().topic), text_of(*topic));
    }
    EXPECT_EQ(take_frame_error(), "the fields push '| .%' takes a record topic, not " + std::string(word) +
                                      "; a plain '| .' files any topic as one regula");
  }
}

TEST_F(Registers, AnAggregatePushFilesOneValueOnEveryCapsaAtItsOwnAnchor) {
  source.set_property(n1, "x", Value::integer(42));
  // n1 appears twice, so a repeated anchor must still get a register on each of its capsae. Only
  // n1 has the property, so 42 on the others has to come from the shared evaluation.
  const NodeId anchors[] = {n1, n2, n3, n4, n1};
  Context context;
  for (NodeId anchor : anchors) context.push_back(new_capsa(anchor, std::nullopt));

  const Context out = run("@| .n(::x)", std::move(context));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(source.property_asks("x"), 1);  // once for the stage, not per capsa
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(out[i].registers.size(), 1u);
    const Register& reg = out[i].registers[0];
    EXPECT_EQ(reg.name, std::optional<std::string>("n"));
    EXPECT_EQ(text_of(reg.value), "i:42");
    EXPECT_EQ(reg.anchor, anchors[i]);
    EXPECT_EQ(reg.command, stage_two);
    // Every register is compared with the first: the nodes belong to the one evaluated value,
    // while the anchor differs per capsa.
    EXPECT_EQ(reg.nodes.sample, out[0].registers[0].nodes.sample);
    EXPECT_FALSE(out[i].topic.has_value());
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(Registers, AnAggregatePushSeesTheGatheredContext) {
  // "$_" is the List of every capsa's item, its nodes the union of theirs.
  Context context;
  context.push_back(new_capsa(n1, Value::integer(1)));
  // The first capsa adds n2, its nodes, and not its anchor n1. The second has no topic, so its
  // item is the text of its node, "t:n3", and it adds n3.
  context.back().nodes = node_set_of_node(n2, 1);
  context.push_back(new_capsa(n3, std::nullopt));
  const Context out = run("@| .all($_)", std::move(context));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(text_of(out[0].registers.at(0).value), "@(i:1; t:n3)");
  EXPECT_EQ(sampled_nodes(out[1].registers.at(0).nodes.sample), (Nodes{n2, n3}));
  EXPECT_EQ(out[1].topic, std::nullopt);
}

TEST_F(Registers, AnAggregatePushOverNothingEvaluatesNothing) {
  EXPECT_TRUE(run("@| .n(::x)", Context{}).empty());
  // With no capsa to file on, the argument is not evaluated, so the property is never read.
  EXPECT_EQ(source.property_asks("x"), 0);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(Registers, TheRecallOperandReadsTheCapsasRegisters) {
  struct Case {
    const char* stage;
    const char* value;
    Nodes nodes;
  };
  // The operand follows the same rules as the recall stage: "$.2" counts from 1 and reads the
  // earlier "a" at n2, while "$.a" reads the later one at n3. A missing name gives null and no
  // nodes.
  const Case cases[] = {
      {"| .e($.a)", "i:3", {n3}},
      {"| .e($.2)", "i:2", {n2}},
      {"| .e($.nope)", "null", {}},
      {"| .e($.)", "i:4", {n4}},
      {"| .e(@.)", "@(i:1; i:2; i:3; i:4)", {n1, n2, n3, n4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    const Context out = run(c.stage, one_capsa(Value::integer(0), four_registers()));
    ASSERT_EQ(out.size(), 1u);
    // The starting topic 0 matches none of the expected values, so this also shows that an
    // expression push replaces the topic with its result.
    EXPECT_EQ(text_of(*out.front().topic), c.value);
    // The expression push keeps only the nodes the operand touched.
    EXPECT_EQ(sampled_nodes(out.front().nodes.sample), c.nodes);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
