// The document renderers as a stage: each capsa's value written in the
// renderer's kind, its nodes kept with parts of their own.

#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

TEST(DocumentRenderStage, WritesEachValueInTheKindOfItsName) {
  ValueSource source;
  add_kinds_tree(source);
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  struct Case {
    const char* text;
    const char* rendered;
  };
  const Case cases[] = {
      {"/a | html", "<p>7</p>\n"},
      {"/a | markdown", "7\n"},
      {"/a | gemsu", "@@@!vendasorik\n\n7\n"},
      {"/a | conllu", "7\n"},
  };
  for (const Case& c : cases) {
    RunFrameScope frame;
    Stages stages = stages_of(c.text);
    Context context = value_capsae({7});
    context[0].nodes = node_set_from_parts({NodePart("0", node_set_of_node(n1, 1))});
    Context out = dispatch_command(stages.at(0), std::move(context), env);
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.text;
    ASSERT_EQ(out.size(), 1u) << c.text;
    ASSERT_TRUE(out[0].topic && out[0].topic->is(ValueTag::Text)) << c.text;
    EXPECT_EQ(out[0].topic->as_text(), c.rendered) << c.text;
    // Where the value came from stays; the parts start empty.
    ASSERT_EQ(out[0].nodes.sample.refs().size(), 1u) << c.text;
    EXPECT_EQ(out[0].nodes.sample.refs()[0].node, n1) << c.text;
    EXPECT_TRUE(!out[0].nodes.parts || out[0].nodes.parts->empty()) << c.text;
  }
}

// "<p>7</p>\n" is 9 bytes: three capsae fill a cap of 27, a fourth is refused
// and the refused stage passes nothing on.
TEST(DocumentRenderStage, CountsAgainstTheRunsOutput) {
  ValueSource source;
  add_kinds_tree(source);
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  for (const std::size_t capsae : {3u, 4u}) {
    RunSettings settings;
    settings.output_limit = 27;
    RunFrameScope frame(settings);
    Stages stages = stages_of("/a | html");
    Context out = dispatch_command(stages.at(0), value_capsae(std::vector<std::int64_t>(capsae, 7)), env);
    if (capsae == 3) {
      EXPECT_EQ(take_frame_error(), std::nullopt);
      EXPECT_EQ(out.size(), 3u);
      EXPECT_EQ(run_output_room(), 0u);
    } else {
      EXPECT_EQ(take_frame_error(), "html: the run's output would exceed 27 bytes");
      EXPECT_TRUE(out.empty());
    }
  }
}

}  // namespace
}  // namespace nilvo
