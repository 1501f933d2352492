// The closing "@| table" / "@| pretty" a host takes off a query and renders itself.

#include "nilvo-engine/src/exec/commands/commands.hpp"

#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Checks two sides of a closing table stage: query_closes_with_table answers yes or no from the
// query text, and strip_closing_table takes the stage off a parsed pipeline and leaves its text
// arguments in render_request. Text that fails to lex or parse gives a plain false in the first.
// The strip tests get their query from `prepared`, then may add arguments or an earlier request by
// hand before stripping.
TEST(ClosesWithTable, OnlyTheQuerysOwnLastAggregationStageCounts) {
  const struct {
    const char* query;
    bool closes;
  } cases[] = {
      {"/a @| table", true},
      {"/a @| pretty", true},
      {"/a @| table(\"x\", \"y\")", true},
      {"/a @| sort @| table", true},
      {"/a @| table @| sort", false},
      {"/a | table", false},    // the plain pipe is another stage kind
      {"/a @| tables", false},  // the name is compared whole
      {"/a @| Table", false},
      {"/a", false},
      {"((", false},    // does not parse
      {"/a ~", false},  // does not lex
      {"", false},
      // Macros expand before the last stage is read, as in a run.
      {"def &u: /users/* ; &u | %(::name) @| table", true},
      {"macro &m: = \"/users/*\" ; &m | %(::name) @| table", true},
      {"macro &t: = \"table\" ; /a @| sort", false},
      {"/a @| &undefined", false},
  };
  for (const auto& c : cases) EXPECT_EQ(query_closes_with_table(c.query), c.closes) << c.query;
}

// Returns nullopt when lexing or parsing fails, so callers assert a value before use. The request
// starts empty, so one found after stripping was made by the strip.
std::optional<PreparedQuery> prepared(std::string_view text) {
  auto lexed = lex_query(text);
  if (!lexed) return std::nullopt;
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) return std::nullopt;
  return PreparedQuery{std::move(*query), std::nullopt};
}

TEST(StripClosingTable, LiftsOnlyALastTableOrPrettyStage) {
  struct Case {
    const char* text;
    // An empty vector is not the same as none: "/a @| table" is lifted and simply names no
    // columns.
    std::optional<std::vector<std::string>> columns;  // none: nothing lifted
    std::size_t stages_left;
  };
  const Case cases[] = {
      {"/a @| table", std::vector<std::string>{}, 0},
      {"/a @| pretty(\"x\")", std::vector<std::string>{"x"}, 0},
      {"/a | upper @| table(\"x\", \"y\")", std::vector<std::string>{"x", "y"}, 1},
      {"/a @| table @| sort", std::nullopt, 2},
      {"/a | table", std::nullopt, 1},
      {"/a", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto parsed = prepared(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    PreparedQuery& query = *parsed;
    strip_closing_table(query);
    EXPECT_EQ(query.query.pipeline.size(), c.stages_left) << c.text;
    // This has to be an ASSERT, since the request is dereferenced below whenever columns are
    // expected.
    ASSERT_EQ(query.render_request.has_value(), c.columns.has_value()) << c.text;
    if (c.columns) {
      EXPECT_EQ(query.render_request->arguments, *c.columns) << c.text;
      EXPECT_EQ(query.render_request->flags, (std::array<std::uint8_t, 3>{})) << c.text;
    }
  }
}

TEST(StripClosingTable, SkipsArgumentsThatAreNoText) {
  auto parsed = prepared("/a @| table(\"x\")");
  ASSERT_TRUE(parsed.has_value());
  // The pointer leads into the pipeline's last stage, which strip_closing_table removes, so it
  // must not be used after that call.
  Call* call = parsed->query.pipeline.back().call();
  ASSERT_NE(call, nullptr);
  // The integer sits between two texts: skipping it must not end the reading, so "x", 3, "y" gives
  // "x" and "y".
  call->args.push_back(CommandArg{LiteralArg{Value::integer(3)}});
  call->args.push_back(CommandArg{LiteralArg{Value::text("y")}});
  strip_closing_table(*parsed);
  ASSERT_TRUE(parsed->render_request.has_value());
  EXPECT_EQ(parsed->render_request->arguments, (std::vector<std::string>{"x", "y"}));
}

TEST(StripClosingTable, APresentRequestKeepsItsSecondFlag) {
  auto parsed = prepared("/a @| table(\"x\", \"y\")");
  ASSERT_TRUE(parsed.has_value());
  // An operand that is no text literal is skipped.
  parsed->query.pipeline.back().call()->args.push_back(CommandArg{ExpressionArg{Expr(ExprTopic{})}});
  parsed->render_request = RenderRequest{{"old"}, {1, 1, 1}};
  strip_closing_table(*parsed);
  EXPECT_TRUE(parsed->query.pipeline.empty());
  // The old arguments are replaced, not extended, and of the flags {1, 1, 1} just the middle one
  // survives.
  EXPECT_EQ(parsed->render_request, (RenderRequest{{"x", "y"}, {0, 1, 0}}));

  // Without a closing table the request stays as it was.
  auto other = prepared("/a @| sort");
  ASSERT_TRUE(other.has_value());
  other->render_request = RenderRequest{{"old"}, {1, 1, 1}};
  strip_closing_table(*other);
  // The closing stage is a sort, so the pipeline keeps its one stage.
  EXPECT_EQ(other->query.pipeline.size(), 1U);
  EXPECT_EQ(other->render_request, (RenderRequest{{"old"}, {1, 1, 1}}));
}

}  // namespace
}  // namespace nilvo
