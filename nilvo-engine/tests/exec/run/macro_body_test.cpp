// A macro body's run while the query is parsed: its frame comes and goes on
// every way out, a source error it leaves fails the parse, and its notices
// reach the run's outcome.

#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::DriverSource;
using nilvo::testing::on_fresh_thread;

// Lexes and parses a text into the Query that run_macro_body takes. The text must be a valid
// query, because the result is moved out with no branch for failure.
Query parsed_body(const std::string& text) {
  auto lexed = lex_query(text);
  EXPECT_TRUE(lexed.has_value());
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  EXPECT_TRUE(query.has_value()) << query.error().display();
  return std::move(*query);
}

TEST(MacroBody, ASourceErrorIsRefusedAndNoticesMoveToTheEnclosingFrame) {
  on_fresh_thread([] {
    DriverSource source;
    // Two errors are set so that the test can tell which one is reported: the refusal carries the
    // first.
    source.errors = {"the source broke", "a later failure"};
    source.notices = {"a notice"};
    push_run_frame(RunSettings{});  // the parse's frame
    auto result = run_macro_body(parsed_body("= 1"), source);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "refused: the source broke");
    // Only the parse's frame is left, so the body's own frame was popped although the run was
    // refused.
    EXPECT_EQ(run_frame_stack().stack.size(), 1u);
    // The enclosing frame holds the notice and no error of the body's.
    pop_run_frame();
    EXPECT_EQ(take_notices(), std::vector<std::string>{"a notice"});
    EXPECT_FALSE(take_source_error().has_value());
  });
}

// A body starting with "=" and a projection give values, while a plain path gives nodes. The flag
// is needed because an empty value list alone would not tell the two apart.
TEST(MacroBody, ValuesOrNodes) {
  on_fresh_thread([] {
    DriverSource source;
    auto values = run_macro_body(parsed_body("= \"/a\""), source);
    ASSERT_TRUE(values.has_value()) << values.error().display();
    EXPECT_FALSE(values->nodes);
    ASSERT_EQ(values->values.size(), 1u);
    EXPECT_EQ(display_text(values->values[0]), "/a");
    auto nodes = run_macro_body(parsed_body("/*"), source);
    ASSERT_TRUE(nodes.has_value()) << nodes.error().display();
    EXPECT_TRUE(nodes->nodes);
    // A projection makes values even when it reaches nothing.
    auto projected = run_macro_body(parsed_body("/b/*::v"), source);
    ASSERT_TRUE(projected.has_value()) << projected.error().display();
    EXPECT_FALSE(projected->nodes);
    EXPECT_TRUE(projected->values.empty());
    // No frame was pushed by this test, so an empty stack means that the three runs each removed
    // what they pushed.
    EXPECT_TRUE(run_frame_stack().stack.empty());
  });
}

TEST(MacroBody, ADataAwareBodyReadsTheInputWhileTheQueryIsParsed) {
  on_fresh_thread([] {
    DriverSource source;
    source.notices = {"seen while expanding"};
    // The body walks "/data", which asks the input for its root.
    const std::string text = "macro &d!: /data | (\"/x\") ; &d!";
    auto prepared = parse_query_for_source(text, {}, source, RunSettings{});
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    // A lower bound, as the test needs to know that the root was read during the parse and not how
    // many times.
    EXPECT_GE(source.root_calls, 1);
    EXPECT_EQ(prepared->notices, std::vector<std::string>{"seen while expanding"});
    EXPECT_TRUE(run_frame_stack().stack.empty());

    // The same text and source are parsed again, now with an error set. The failure comes from
    // running the body, yet it is returned as the parse's own error, and the stack is empty again.
    source.errors = {"unreadable"};
    auto failed = parse_query_for_source(text, {}, source, RunSettings{});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(), "refused: unreadable");
    EXPECT_TRUE(run_frame_stack().stack.empty());
  });
}

TEST(MacroBody, NestedExpansionsPastTheLimitLeaveNoFrameBehind) {
  on_fresh_thread([] {
    DriverSource source;
    std::string text = "macro &m0: = \"/x\" ;";
    // The body of each macro yields a call to the one before it: &m65 gives "&m64", and so on down
    // to &m0, which gives a path. That chain of 66 macros is longer than the 64 levels allowed, so
    // the parse stops partway.
    for (int i = 1; i <= 65; ++i) {
      text += " macro &m" + std::to_string(i) + ": = \"&m" + std::to_string(i - 1) + "\" ;";
    }
    text += " &m65";
    // With one frame pushed beforehand, a stack size of 1 after the failure shows both that no
    // expansion left a frame and that none popped a frame it did not own.
    push_run_frame(RunSettings{});
    auto prepared = parse_query_for_source(text, {}, source, RunSettings{});
    ASSERT_FALSE(prepared.has_value());
    EXPECT_TRUE(prepared.error().display().starts_with("parse error: query nested more than 64 levels deep"))
        << prepared.error().display();
    EXPECT_EQ(run_frame_stack().stack.size(), 1u);
    pop_run_frame();
  });
}

}  // namespace
}  // namespace nilvo
