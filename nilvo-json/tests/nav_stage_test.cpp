// The nav stage over a JSON document: where each capsa's walk starts, what
// the capsae it makes carry, and how those that reach one node fold.

#include "nilvo-json/src/tree/json_tree.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A namespace of its own: the package's tests share one unity source.
namespace nilvo::nav_stage_test {
namespace {

using nilvo::testing::parse_text;
using nilvo::testing::RunFrameScope;
using nilvo::testing::take_frame_error;

// The fixture hands ordinal - 1 to set_stage_ordinal, and the samples checked below pair a node
// with ordinal itself: 2 goes in, and the expected reference is {node, 3}.
constexpr std::uint32_t ordinal = 3;

Register named_register(std::string name, Value value) {
  Register reg;
  reg.name = std::move(name);
  reg.value = std::move(value);
  return reg;
}

// Keeps order and repeats, so one comparison with a list of ids checks how many capsae came out,
// where each stands and in which order.
std::vector<NodeId> anchors(const Context& context) {
  std::vector<NodeId> out;
  for (const Capsa& capsa : context) out.push_back(capsa.anchor);
  return out;
}

std::vector<NodeRef> refs(const NodeSample& sample) { return {sample.refs().begin(), sample.refs().end()}; }

// Shared setup: u is the array, items its two objects and names their "name" nodes, index for
// index, so names[1] is what "/name" reaches from items[1]. The constructor body can use doc
// because members are initialized before it runs.
class NavStageTest : public ::testing::Test {
 protected:
  NavStageTest() {
    set_stage_ordinal(0, ordinal - 1);
    const NodeId root = doc.root();
    u = json_children_named(doc.tree(), root, "u").at(0);
    items = doc.children(u);
    for (NodeId item : items) names.push_back(json_children_named(doc.tree(), item, "name").at(0));
  }

  // Returns a value, so it can't use a fatal ASSERT. Text that doesn't parse is recorded as a
  // failure and gives an adapter over an empty tree.
  static JsonAdapter read(std::string_view text) {
    auto got = parse_json_document(text);
    EXPECT_TRUE(got.has_value()) << text;
    return got ? std::move(*got) : JsonAdapter(JsonTree{});
  }

  // The query's one stage, which must be a nav stage.
  Push stage_of(const std::string& text) {
    // The leading "/u" only makes the text a whole query. Just the pipeline stage is returned, and
    // run() gives it a hand-made context, so where "/u" leads has no effect on the results.
    std::optional<Query> query = parse_text("/u | " + text);
    EXPECT_TRUE(query && query->pipeline.size() == 1) << text;
    if (!query || query->pipeline.empty()) return Push{NavStage{}};
    EXPECT_EQ(query->pipeline[0].kind(), PushKind::Nav) << text;
    return std::move(query->pipeline[0]);
  }

  // Dispatches the stage directly against the fixture's document and join state. Only a Context
  // comes back, so the tests look for an error separately, with take_frame_error().
  Context run(const Push& stage, Context context) {
    const StageEnv env{&doc, &state, nullptr, nullptr};
    return dispatch_command(stage, std::move(context), env);
  }

  // Declared first, so the frame is in place before doc is read and is destroyed after all the
  // other members.
  RunFrameScope frame;
  JoinState state;
  JsonAdapter doc = read(R"({"u": [{"name": "a", "k": 1}, {"name": "b"}]})");
  NodeId u = 0;
  std::vector<NodeId> items;
  std::vector<NodeId> names;
};

TEST_F(NavStageTest, AnEmptyContextWalksNothing) {
  EXPECT_TRUE(run(stage_of("/name"), {}).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The context is deliberately in reverse document order, items[1] before items[0]. A stage that
// sorted its results by document position would give names[0] first and fail.
TEST_F(NavStageTest, EachCapsaContinuesFromItsAnchorInContextOrder) {
  Context context;
  context.push_back(new_capsa(items[1], std::nullopt));
  context.push_back(new_capsa(items[0], std::nullopt));
  EXPECT_EQ(anchors(run(stage_of("/name"), std::move(context))), (std::vector<NodeId>{names[1], names[0]}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(NavStageTest, MarkStartsThatFindNoMarkGiveNoCapsa) {
  Capsa marked = new_capsa(u, std::nullopt);
  // The second mark has no name, so the name lookups can't find it, but it still counts for the
  // index and for the start from all marks.
  marked.marks = {Mark{std::string("m"), items[0]}, Mark{std::nullopt, items[1]}};
  struct Case {
    const char* name;
    Anchor anchor;
    std::vector<NodeId> reached;
  };
  // Fills both name and index whatever the kind; the rows pass "" or 0 for a field that their kind
  // doesn't need.
  auto anchor_of = [](AnchorKind kind, std::string name, std::uint64_t index) {
    Anchor anchor(kind);
    anchor.name = std::move(name);
    anchor.index = index;
    return anchor;
  };
  std::vector<Case> cases;
  cases.push_back({"mark-index 0", anchor_of(AnchorKind::MarkIndex, "", 0), {}});
  cases.push_back({"mark-index 3 of two", anchor_of(AnchorKind::MarkIndex, "", 3), {}});
  // Mark indexes count from 1: index 2 is the second mark, at items[1], whose name is names[1].
  // Index 0 and index 3 fall outside the two marks and give no capsa.
  cases.push_back({"mark-index 2", anchor_of(AnchorKind::MarkIndex, "", 2), {names[1]}});
  cases.push_back({"a name no mark has", anchor_of(AnchorKind::Mark, "nope", 0), {}});
  cases.push_back({"the mark m", anchor_of(AnchorKind::Mark, "m", 0), {names[0]}});
  cases.push_back({"every mark", anchor_of(AnchorKind::MarksAll, "", 0), {names[0], names[1]}});
  cases.push_back({"the root", anchor_of(AnchorKind::Anchored, "", 0), {}});  // the root has no "name"
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Push stage = stage_of("/name");
    // The parsed text supplies only the steps; the start is replaced here. Each row parses a fresh
    // stage, so no anchor carries over from the row before.
    std::get<NavStage>(stage.node).branch.anchor = std::move(c.anchor);
    Context context;
    context.push_back(marked);
    EXPECT_EQ(anchors(run(stage, std::move(context))), c.reached);
  }
  // Two marks of one name: the latest one is the start.
  Capsa remarked = new_capsa(u, std::nullopt);
  remarked.marks = {Mark{std::string("m"), items[0]}, Mark{std::string("m"), items[1]}};
  Push stage = stage_of("/name");
  std::get<NavStage>(stage.node).branch.anchor = anchor_of(AnchorKind::Mark, "m", 0);
  Context context;
  context.push_back(std::move(remarked));
  EXPECT_EQ(anchors(run(stage, std::move(context))), (std::vector<NodeId>{names[1]}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(NavStageTest, AnExpressionStartWalksOnceFromEachIdItNames) {
  // The same id twice and -1, which no node has.
  Push stage = stage_of("/name");
  Anchor start(AnchorKind::NodeId);
  // The capsa stands at u, but the walk starts from the ids in this list. The repeated items[1] is
  // walked once and -1 is skipped without an error, leaving the single names[1].
  start.expr = make_expr(nilvo::test::literal_expr(list_value(
      {Value::integer(static_cast<std::int64_t>(items[1])), Value::integer(static_cast<std::int64_t>(items[1])),
       Value::integer(-1)})));
  std::get<NavStage>(stage.node).branch.anchor = std::move(start);
  Context context;
  context.push_back(new_capsa(u, std::nullopt));
  const Context out = run(stage, std::move(context));
  EXPECT_EQ(anchors(out), (std::vector<NodeId>{names[1]}));

  // An expression without node ids gives no start.
  Push texts = stage_of("/name");
  Anchor words(AnchorKind::NodeId);
  // Text is not a node id, even when it spells a key of the document. The result is an empty
  // context, not an error.
  words.expr = make_expr(nilvo::test::literal_expr(Value::text("u")));
  std::get<NavStage>(texts.node).branch.anchor = std::move(words);
  Context again;
  again.push_back(new_capsa(u, std::nullopt));
  EXPECT_TRUE(run(texts, std::move(again)).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(NavStageTest, CapsaeReachingOneNodeFoldIntoTheFirst) {
  // Without registers the two parents are one capsa, where the first one stood.
  for (const char* text : {"\\*", "\\*::k"}) {
    SCOPED_TRACE(text);
    Context context;
    context.push_back(new_capsa(items[0], std::nullopt));
    context.push_back(new_capsa(items[1], std::nullopt));
    const Context out = run(stage_of(text), std::move(context));
    ASSERT_EQ(anchors(out), (std::vector<NodeId>{u}));
    if (std::string(text) == "\\*") {
      EXPECT_TRUE(out[0].nodes.sample.empty());
    } else {
      // Two paths read k at u, yet the folded capsa lists that node once.
      EXPECT_EQ(refs(out[0].nodes.sample), (std::vector<NodeRef>{{u, ordinal}}));
      EXPECT_EQ(out[0].nodes.sample.further(), 0u);
    }
  }

  // Registers fold by their key texts: 1 and "1" are one, 1 and 2 are two.
  struct Case {
    Value first;
    Value second;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {Value::integer(1), Value::text("1"), {"1"}},
      {Value::integer(1), Value::integer(2), {"1", "2"}},
  };
  for (const Case& c : cases) {
    Context context;
    context.push_back(new_capsa(items[0], std::nullopt));
    context.push_back(new_capsa(items[1], std::nullopt));
    // Both capsae use the register name "r" and end at u, so the values alone decide whether they
    // fold.
    context[0].registers.push_back(named_register("r", c.first));
    context[1].registers.push_back(named_register("r", c.second));
    const Context out = run(stage_of("\\*"), std::move(context));
    std::vector<std::string> kept;
    for (const Capsa& capsa : out) {
      EXPECT_EQ(capsa.anchor, u);
      ASSERT_EQ(capsa.registers.size(), 1u);
      kept.push_back(display_text(capsa.registers[0].value));
    }
    EXPECT_EQ(kept, c.kept);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(NavStageTest, ANewCapsaIsItsPathWithCopiesOfTheInputsBindings) {
  // Every binding below gets a non-default value, so the checks can tell what the new capsa takes
  // over from what it starts afresh: the topic, the piped capsae and the sample are not inherited.
  Capsa input = new_capsa(items[0], Value::text("topic"));
  input.registers.push_back(named_register("r", Value::integer(1)));
  input.marks.push_back(Mark{std::string("m"), items[1]});
  input.captures = {"c1"};
  input.named_captures = {{"g", "v"}};
  input.bound = {BoundNode{true, items[1]}};
  input.piped.push_back(new_capsa(u, std::nullopt));
  // This older edge is not passed to walk_step below. Since the made capsa must equal that path's
  // edges, it carries those of its own walk and not the input's.
  input.edges.push_back(PathEdge{"[old]", u, items[0]});
  input.nodes.sample.note(NodeRef{u, 1});

  // The walk the stage makes, for its registers, marks and edges.
  std::optional<Query> steps = parse_text("/name");
  ASSERT_TRUE(steps);
  // Walks the same step from the same node with the input's marks and registers, so the expected
  // marks and edges come from the walker and needn't be spelled out here.
  const std::vector<StepPath> paths =
      walk_step(steps->branches[0].steps, doc, items[0], EvalEnv{&state, {}, nullptr}, input.marks, input.registers);
  ASSERT_EQ(paths.size(), 1u);

  for (const char* text : {"/name", "/name::missing"}) {
    SCOPED_TRACE(text);
    Context context;
    // Copied, not moved: both rounds start from the same input, and the checks compare the result
    // with it afterwards.
    context.push_back(input);
    const Context out = run(stage_of(text), std::move(context));
    ASSERT_EQ(out.size(), 1u);
    const Capsa& made = out[0];
    EXPECT_EQ(made.anchor, names[0]);
    ASSERT_EQ(made.registers.size(), 1u);
    EXPECT_EQ(made.registers[0].name, std::optional<std::string>("r"));
    EXPECT_EQ(made.marks, paths[0].marks);
    EXPECT_EQ(made.edges, paths[0].edges);
    EXPECT_EQ(made.captures, input.captures);
    EXPECT_EQ(made.named_captures, input.named_captures);
    EXPECT_EQ(made.bound, input.bound);
    EXPECT_TRUE(made.piped.empty());
    EXPECT_EQ(made.nodes.parts, nullptr);
    if (std::string(text) == "/name") {
      EXPECT_FALSE(made.topic.has_value());
      EXPECT_TRUE(made.nodes.sample.empty());
    } else {
      // A missing field still gives a topic, which holds null, while plain "/name" gives no topic
      // at all. The node that was asked for the field is noted in the sample even though nothing
      // was found.
      ASSERT_TRUE(made.topic.has_value());
      EXPECT_TRUE(made.topic->is_null());
      EXPECT_EQ(refs(made.nodes.sample), (std::vector<NodeRef>{{names[0], ordinal}}));
      EXPECT_EQ(made.nodes.sample.further(), 0u);
    }
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(NavStageTest, TheStepsReadTheCapsasRegisters) {
  Capsa input = new_capsa(items[0], std::nullopt);
  input.registers.push_back(named_register("want", Value::text("b")));
  Context context;
  context.push_back(input);
  // From items[0] the path goes up to u and down to both items; the filter then compares each name
  // with the register's "b", which leaves items[1].
  EXPECT_EQ(anchors(run(stage_of("\\*/*[::name = $.want]"), std::move(context))), (std::vector<NodeId>{items[1]}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo::nav_stage_test
