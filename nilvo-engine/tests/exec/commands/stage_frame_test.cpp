// The stage frame as the dispatcher drives it: stage numbering, empty contexts,
// and the expression push, subcontext and filter over queries from the parser.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Runs parsed stages through run_pipeline or dispatch_command against a small tree: node_a with
// the children n1, n2 and n3, whose w values read 5, 6 and 7. The stage number and the first error
// live in the run frame, so they carry over from one call to the next within a test.
class StageFrame : public ::testing::Test {
 protected:
  StageFrame() {
    add_kinds_tree(source);
    // f: false, 0, true under a; the bare operand "/*::f" reads all three.
    source.set_property(n1, "f", Value::boolean(false))
        .set_property(n2, "f", Value::integer(0))
        .set_property(n3, "f", Value::boolean(true));
  }

  // Holds pointers to the fixture's members, so an env must not outlive the test that asked for
  // it. Each call builds a new one over the same source and join state.
  StageEnv env() { return StageEnv{&source, &state, nullptr, nullptr}; }

  // The pipeline of "/x" followed by the stages.
  static Query pipeline(std::string_view stages) {
    // The leading "/x" only gives the parser a path to hang the stages on. The tests run the
    // pipeline alone, over contexts they build themselves.
    std::optional<Query> query = parse_text("/x " + std::string(stages));
    // Throws instead of recording a failure, since there is no query to return and the callers go
    // straight on to the first stage.
    if (!query || query->pipeline.empty()) throw std::runtime_error("no stages in " + std::string(stages));
    return std::move(*query);
  }

  Context run(std::string_view stages, Context context) {
    // The query is kept in a local because the span passed on points into its pipeline, which has
    // to live until the run returns.
    const Query query = pipeline(stages);
    // The true marks a top-level run, whose stages set the number as they go; the nested run
    // further down passes false.
    return run_pipeline(std::span<const Push>(query.pipeline), 0, true, std::move(context), env());
  }

  static Context at_children() {
    Context context;
    for (NodeId node : {n1, n2, n3}) context.push_back(new_capsa(node, std::nullopt));
    return context;
  }

  // Declared first, so the frame is in place before the source and the join state are built and
  // goes away after them.
  RunFrameScope frame;
  ValueSource source;
  JoinState state;
};

TEST_F(StageFrame, TopLevelStagesAreNumberedAndNestedOnesKeepTheOuterNumber) {
  // Each stage files one register, and its command field records the number of the stage that
  // filed it. Five stages therefore leave commands 1 to 5 in order on every capsa.
  Context context = run("| .(1) | .(2) | .(3) | .(4) | .(5)", at_children());
  ASSERT_EQ(context.size(), 3u);
  for (const Capsa& capsa : context) {
    ASSERT_EQ(capsa.registers.size(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(capsa.registers[i].command, i + 1);
  }

  // A nested pipeline runs inside stage 3 of its caller and takes no numbers.
  set_stage_ordinal(0, 2);
  // The ordinal is set from a zero-based index, so index 2 stands for stage 3. Both nested stages
  // have to file under 3, where a top-level run would have given them 1 and 2.
  const Query inner = pipeline("| .(::w) | .(::v)");
  context = run_pipeline(std::span<const Push>(inner.pipeline), 0, false, at_children(), env());
  for (const Capsa& capsa : context) {
    ASSERT_EQ(capsa.registers.size(), 2u);
    EXPECT_EQ(capsa.registers[0].command, 3u);
    EXPECT_EQ(capsa.registers[1].command, 3u);
    for (const NodeRef& ref : capsa.registers[0].nodes.sample.refs()) EXPECT_EQ(ref.ordinal, 3u);
  }
  // The nested run also has to leave the number as it found it, or the rest of the caller's stage
  // would file under a wrong one.
  EXPECT_EQ(current_stage_ordinal(), 3u);

  // A subcontext's nested query reads at the number of the stage running it.
  set_stage_ordinal(0, 3);
  const Query sub = pipeline("| .s(/n1::w)");
  // Dispatching a single stage does not set a number; it works under the one set just before,
  // index 3 and so stage 4. Both the node the nested query reads and the register the stage files
  // carry that 4.
  context = dispatch_command(sub.pipeline.front(), Context{new_capsa(node_a, std::nullopt)}, env());
  ASSERT_EQ(context.size(), 1u);
  ASSERT_EQ(context[0].nodes.sample.refs().size(), 1u);
  EXPECT_EQ(context[0].nodes.sample.refs()[0].ordinal, 4u);
  EXPECT_EQ(context[0].registers.at(0).command, 4u);
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(StageFrame, AnEmptyContextRunsNoBody) {
  // The list mixes pushes, filters, appends and bare forms, as each kind of stage has to cope with
  // an empty context by itself.
  for (std::string_view stages : {"| .(::w)", "| .x(/n1::v)", "| [::w > 5]", "| [$ord > 1]", "+| %(a = ::w)",
                                  "@| .n(::w)", "| .", "| .n", "| .%", "| %.", "| @.", "| .%(a = ::w)",
                                  "| .r%%(a = ::w)", "| %(a = ::w)"}) {
    const Query query = pipeline(stages);
    EXPECT_TRUE(dispatch_command(query.pipeline.front(), Context{}, env()).empty()) << stages;
    EXPECT_EQ(take_frame_error(), std::nullopt) << stages;
  }
  // An empty result alone would not show that the bodies were skipped. The source counts the reads
  // by name, and none of w or v may have happened over the whole list.
  EXPECT_EQ(source.property_asks("w"), 0);
  EXPECT_EQ(source.property_asks("v"), 0);
}

TEST_F(StageFrame, TheRunKeepsTheFirstStageError) {
  // The number 5 is refused by the first stage, and the second stage refuses what it is then
  // given. Only the first message may come out, as that one names the cause.
  Context context = run("| .% | .%(@(a; b) = @(1))", Context{new_capsa(node_a, Value::integer(5))});
  EXPECT_EQ(take_frame_error(),
            "the fields push '| .%' takes a record topic, not a number; a plain '| .' files any topic as one regula");
  // The later stage still ran: its own refusal leaves a Null topic.
  ASSERT_EQ(context.size(), 1u);
  EXPECT_TRUE(context[0].topic->is_null());
}

TEST_F(StageFrame, AnExpressionPushFilesTheNodesItReadNotTheOldOnes) {
  Context context = at_children();
  // Node 99 is not in the tree, so finding it in a later sample could only mean that old nodes
  // were merged in.
  for (Capsa& capsa : context) capsa.nodes.sample.note(NodeRef{99, 1});
  context = run("| .o($ord) | .w(::w)", std::move(context));
  ASSERT_EQ(context.size(), 3u);
  // Topics and nodes after the second push: each capsa reads w of its own anchor, so n1 gives 5
  // and samples n1 alone.
  const std::vector<std::pair<std::string, NodeId>> expected = {{"i:5", n1}, {"i:6", n2}, {"i:7", n3}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Capsa& capsa = context[i];
    ASSERT_EQ(capsa.registers.size(), 2u);
    // "$ord" reads no node: the old sample is gone, not merged.
    EXPECT_EQ(shown(capsa.registers[0].value), "i:" + std::to_string(i + 1));
    EXPECT_EQ(capsa.registers[0].name, "o");
    EXPECT_TRUE(capsa.registers[0].nodes.sample.empty());
    EXPECT_EQ(shown(*capsa.topic), expected[i].first);
    EXPECT_EQ(sampled_nodes(capsa.nodes.sample), (Nodes{expected[i].second}));
    // What the push files in the register and what it leaves on the capsa are the same nodes, so a
    // later reader of either sees one origin for the value.
    EXPECT_EQ(capsa.registers[1].nodes.sample, capsa.nodes.sample);
    EXPECT_EQ(capsa.registers[1].anchor, expected[i].second);
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(StageFrame, ASubcontextUnwrapsOneValueAndListsTwoWithNumberedParts) {
  // A single result becomes the topic itself, 5 and not a list of one, and therefore has no
  // numbered parts.
  Context context = run("| .one(/n1::w)", Context{new_capsa(node_a, std::nullopt)});
  ASSERT_EQ(context.size(), 1u);
  EXPECT_EQ(shown(*context[0].topic), "i:5");
  EXPECT_EQ(sampled_nodes(context[0].nodes.sample), (Nodes{n1}));
  EXPECT_TRUE(context[0].nodes.parts == nullptr || context[0].nodes.parts->empty());

  // n1 and n3 have a v: two results.
  context = run("| .two(/*[::v]::w)", Context{new_capsa(node_a, std::nullopt)});
  ASSERT_EQ(context.size(), 1u);
  const Capsa& capsa = context[0];
  // n2 has no v, so the predicate skips it and the list holds 5 and 7. The parts are named by
  // position in that list and not by child: part "1" is n3, the third child.
  EXPECT_EQ(shown(*capsa.topic), "[i:5 i:7]");
  EXPECT_EQ(sampled_nodes(capsa.nodes.sample), (Nodes{n1, n3}));
  ASSERT_NE(capsa.nodes.parts, nullptr);
  ASSERT_EQ(capsa.nodes.parts->size(), 2u);
  EXPECT_EQ((*capsa.nodes.parts)[0].name, "0");
  EXPECT_EQ(sampled_nodes((*capsa.nodes.parts)[0].nodes.sample), (Nodes{n1}));
  EXPECT_EQ((*capsa.nodes.parts)[1].name, "1");
  EXPECT_EQ(sampled_nodes((*capsa.nodes.parts)[1].nodes.sample), (Nodes{n3}));
  ASSERT_EQ(capsa.registers.size(), 1u);
  EXPECT_EQ(capsa.registers[0].name, "two");
  EXPECT_EQ(capsa.registers[0].nodes.parts, capsa.nodes.parts);  // shared, not copied
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(StageFrame, AFilterCountsPositionsAndKeepsACapsaWhole) {
  Context context;
  for (std::int64_t n : {10, 20, 30}) context.push_back(new_capsa(node_a, Value::integer(n)));
  // Positions start at 1: 10 stands at 1 and is dropped, while 20 and 30 at 2 and 3 stay. The
  // context is passed by copy.
  Context kept = run("| [$ord > 1]", context);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(shown(*kept[0].topic), "i:20");
  EXPECT_EQ(shown(*kept[1].topic), "i:30");

  // Falsy, falsy, truthy: one truthy value holds, and nothing of the capsa changes.
  Capsa one = new_capsa(node_a, Value::text("topic"));
  one.nodes.sample.note(NodeRef{n2, 1});
  one.registers.push_back(Register{{}, std::string("r"), Value::integer(9), node_a, 1});
  // The capsa goes in as a copy, so the original serves as the expected value here and as the
  // input once more below.
  kept = run("| [/*::f]", Context{one});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(shown(*kept[0].topic), "t:topic");
  EXPECT_EQ(kept[0].nodes.sample, one.nodes.sample);
  ASSERT_EQ(kept[0].registers.size(), 1u);
  EXPECT_EQ(shown(kept[0].registers[0].value), "i:9");

  // Only falsy values: dropped.
  source.set_property(n3, "f", Value::text(""));
  // With n3 now an empty text the three values are false, 0 and "", all falsy, so no value is left
  // to hold the condition.
  EXPECT_TRUE(run("| [/*::f]", Context{one}).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
