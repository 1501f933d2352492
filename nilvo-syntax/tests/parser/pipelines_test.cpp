// Pipelines as whole queries read them: the stage each pipe spelling yields,
// quantified stages, scalar mode from stage to stage, the aggregation heads,
// the map pipe and the pipes inside expressions; and the fallback readings
// that must stay linear. Refusals with their exact texts and positions are
// rows of cases/pipelines.txt.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/parser/grammar.hpp"
#include "nilvo-syntax/tests/parser/parse_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nilvo {
namespace {

using test::repeated;

// The query's tree dump, or "error: " and the display of its failure.
std::string dumped(std::string_view text) {
  // A lexing failure and a parsing failure take the same form, so a test can compare a refusal
  // like any other result. The display brings its own "parse error: ", which is why refusals below
  // begin "error: parse error: ".
  auto lexed = lex_query(text);
  if (!lexed) return "error: " + lexed.error().display();
  auto query = parse_query(lexed->tokens, lexed->spans, {}, nullptr);
  if (!query) return "error: " + query.error().display();
  return dump_tree(*query);
}

// The dump of the pipeline of "/a" followed by `stages`.
std::string on_a(std::string_view stages) {
  // This is the fixed opening of the dump of "/a" with a pipeline. For "| upper" the dump is this
  // head, then cmd("upper"), then the ")" that closes the query, and the function returns just
  // cmd("upper").
  const std::string head = "query(branch(step(/, name \"a\")), pipeline, ";
  std::string out = dumped("/a " + std::string(stages));
  // A dump of another shape, such as an error text, comes back whole, so the failing comparison
  // shows it. The head is tested first, so back() is not reached on an empty string.
  if (out.rfind(head, 0) != 0 || out.back() != ')') return out;
  // The extra 1 drops the parenthesis that closes "query(".
  return out.substr(head.size(), out.size() - head.size() - 1);
}

// The stages are the text after "/a ", and the dump is what on_a leaves after stripping, not the
// dump of the whole query.
struct Row {
  const char* stages;
  const char* dump;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong row, named by its
// query text.
void expect_rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(on_a(r.stages), r.dump) << "/a " << r.stages;
}

// The body of ".n(" decides the kind of push. "/a/b" reads through to the parenthesis as a query
// and gives a subcontext; "::a + 1" cannot be finished as a query, so it is read as a value and
// gives an expr-push.
TEST(Pipelines, WhatTheIssueShows) {
  expect_rows({
      {"| .x {2;3}", "repeat({2;3}, push(\"x\"))"},
      {"| .n | /b", "push(\"n\"), nav(step(/, name \"b\"))"},
      {"| .n(/a/b)", "subcontext(\"n\", query(branch(step(/, name \"a\"), step(/, name \"b\"))))"},
      {"| .n(::a + 1)", "expr-push(\"n\", arith(+, path(property \"a\"), literal(int 1)))"},
      // The union reads "::a | upper", so this body is a sub-query.
      {"| .n(::a | upper)", "subcontext(\"n\", query(branch(property \"a\"), pipeline, cmd(\"upper\")))"},
  });
}

// One number stands for both bounds, so {2} dumps as {2;2}, while {3;} keeps an open upper end. A
// quantifier of {1;1} still wraps its stage in repeat, and a lower bound of 0 is accepted. In the
// last row 2^64 - 1 is held at 2^63 - 1.
TEST(Pipelines, Quantifiers) {
  expect_rows({
      {"| .x {2}", "repeat({2;2}, push(\"x\"))"},
      {"| .x {3;}", "repeat({3;}, push(\"x\"))"},
      {"| . {1;1}", "repeat({1;1}, push())"},
      {"| .% {2}", "repeat({2;2}, fields-push())"},
      {"| .n%(a = 1) {2}", "repeat({2;2}, record-push(\"n\", \"rec\", literal(text \"a\"), literal(int 1)))"},
      {"| .n(/b) {0;2}", "repeat({0;2}, subcontext(\"n\", query(branch(step(/, name \"b\")))))"},
      {"| .n(::a + 1) {2}", "repeat({2;2}, expr-push(\"n\", arith(+, path(property \"a\"), literal(int 1))))"},
      // Bounds past the signed range saturate.
      {"| .x {18446744073709551615;}", "repeat({9223372036854775807;}, push(\"x\"))"},
  });
}

// A leading operator takes the topic as its left operand and keeps the usual precedence: "+ 1 * 2"
// is topic + (1 * 2), while "* 2 + 1" is (topic * 2) + 1. A path stays a hop until an operator
// follows it, and a lone "::b" is already a value. Adjacent predicates fold to the left, so three
// of them become and(and(a, b), c).
TEST(Pipelines, StageFormsByFirstToken) {
  expect_rows({
      {"| /b", "nav(step(/, name \"b\"))"},
      {"| ^/b", "nav(anchored, step(/, name \"b\"))"},
      {"| ((x))/b", "nav(mark \"x\", step(/, name \"b\"))"},
      {"| ->x", "nav(step(->, name \"x\"))"},
      {"| (/b)", "nav(group({1;1}, [step(/, name \"b\")]))"},
      {"| ::b-->c", "nav(step(-->, any, label \"c\", property \"b\"))"},
      // A value continuing after a path makes the stage a value.
      {"| /b + 1", "expr(arith(+, path(step(/, name \"b\")), literal(int 1)))"},
      {"| (/b) + 1", "expr(arith(+, path(group({1;1}, [step(/, name \"b\")])), literal(int 1)))"},
      {"| ::b-->c + 1", "expr(arith(+, path(step(-->, any, label \"c\", property \"b\")), literal(int 1)))"},
      {"| + 1 * 2", "expr(arith(+, topic, arith(*, literal(int 1), literal(int 2))))"},
      {"| * 2 + 1", "expr(arith(+, arith(*, topic, literal(int 2)), literal(int 1)))"},
      {"| x 2", "expr(arith(x, topic, literal(int 2)))"},
      {"| - 1", "expr(arith(-, topic, literal(int 1)))"},
      {"| ::b", "expr(path(property \"b\"))"},
      {"| \"t\"", "expr(literal(text \"t\"))"},
      {"| @(1; 2)", "expr(list(literal(int 1), literal(int 2)))"},
      {"| @-", "expr(edges)"},
      {"| [2]", "cmd(\"[]\", literal(int 2))"},
      {"| [2..4]", "cmd(\"[]\", span(2..4))"},
      {"| [..3]", "cmd(\"[]\", span(..3))"},
      {"| [::a = 1][::b = 2][::c = 3]",
       "filter(and(and(compare(=, path(property \"a\"), literal(int 1)), compare(=, path(property \"b\"), "
       "literal(int 2))), compare(=, path(property \"c\"), literal(int 3))))"},
      {"| #", "cmd(\"#\")"},
      {"| #(3)", "cmd(\"#\", literal(int 3))"},
      {"| @", "cmd(\"@\")"},
      {"| @.", "recall(@.)"},
      {"| %", "cmd(\"%\")"},
      {"| %.", "recall(%.)"},
      {"| %%.", "recall(%%.)"},
      {"| %(a = 1)", "cmd(\"rec\", literal(text \"a\"), literal(int 1))"},
      {"| %%(a = 1)", "record-with(\"rec\", literal(text \"a\"), literal(int 1))"},
      {"| ...", "spread()"},
      {"| ...?", "spread(outer)"},
      {"| .", "push()"},
      {"| .\"a b\"", "push(\"a b\")"},
      {"| .é", "push(\"é\")"},
      {"| .%", "fields-push()"},
      {"| .%%(x = 1)", "record-push(\"rec\", literal(text \"x\"), literal(int 1), enriched)"},
      {"| .(::a + 1)", "expr-push(arith(+, path(property \"a\"), literal(int 1)))"},
      {"| s/a+/b/i", "cmd(\"s\", literal(text \"a+\"), literal(text \"b\"), literal(text \"i\"))"},
      {"| `ls -l`", "cmd(\"sh\", literal(text \"ls -l\"))"},
      {"| `echo ${::x}!`", "cmd(\"sh\", interp(\"echo \", path(property \"x\"), \"!\"))"},
      {"| upper", "cmd(\"upper\")"},
  });
}

// A pipe after a finished value stays inside the push as a piped expression. Compare "::a | upper"
// in the first test, which succeeds as a query and so becomes a subcontext; here the "+ 1" or the
// leading literal rules that reading out.
TEST(Pipelines, ExpressionPushesWithPipeTails) {
  expect_rows({
      {"| .n(::a + 1 | upper)",
       "expr-push(\"n\", piped(arith(+, path(property \"a\"), literal(int 1)), cmd(\"upper\")))"},
      {"| .n(1 @| [1])", "expr-push(\"n\", piped(literal(int 1), select(index(1))))"},
  });
}

// What follows the append pipe is read as a value of its own, with no topic supplied: "2 + 3" has
// two literal operands, and "-1" is a negative literal where "| - 1" subtracts from the topic. A
// record after "+|!" dumps as a keyed append with the overwrite flag.
TEST(Pipelines, AppendPipe) {
  expect_rows({
      {"+| 42", "append(expr(literal(int 42)))"},
      {"+| \"t\"", "append(expr(literal(text \"t\")))"},
      {"+| -1", "append(expr(literal(int -1)))"},
      {"+| true", "append(expr(literal(bool true)))"},
      {"+| 2 + 3", "append(expr(arith(+, literal(int 2), literal(int 3))))"},
      {"+|! %(k = 1)", "append(\"k\": literal(int 1), overwrite)"},
      {"+| upper", "append(cmd(\"upper\"))"},
      // The inner stage reads in scalar mode: a parenthesized path is a value.
      {"+| (/b)", "append(expr(path(group({1;1}, [step(/, name \"b\")]))))"},
  });
}

// Brackets mean something else here than after a plain pipe: "$| [2]" is a selection by index and
// "$| [1..3]" a selection by range, where "| [2]" gives the "[]" command. A comparison in the
// brackets is a filter in both places.
TEST(Pipelines, MapPipe) {
  expect_rows({
      {"$| upper", "map(cmd(\"upper\"))"},
      {"$| (1 + 2)", "map(expr(arith(+, literal(int 1), literal(int 2))))"},
      {"$| [2]", "map(select(index(2)))"},
      {"$| [1..3]", "map(select(range(1..3)))"},
      {"$| [::v > 3]", "map(filter(compare(>, path(property \"v\"), literal(int 3))))"},
  });
  // A "$" without "|" is left to whoever reads after the pipeline.
  EXPECT_EQ(dumped("/a | upper $ /b").rfind("error: parse error: unexpected trailing input at token Dollar", 0), 0u)
      << dumped("/a | upper $ /b");
}

// The same spellings yield aggregate nodes after "@|": "%%(a = 1)" is an agg-record marked
// enriched, where the plain pipe gives record-with. A push body may carry a pipe tail, as in ".n(1
// | count)".
TEST(Pipelines, AggregationPipe) {
  expect_rows({
      {"@| [2]", "select(index(2))"},
      {"@| [1..3]", "select(range(1..3))"},
      {"@| $.total", "agg-recall($.total)"},
      {"@| $.2", "agg-recall($.2)"},
      {"@| @.", "agg-recall(@.)"},
      {"@| %", "agg(\"%\")"},
      {"@| %.", "agg-recall(%.)"},
      {"@| %%.", "agg-recall(%%.)"},
      {"@| %(a = 1)", "agg-record(\"rec\", literal(text \"a\"), literal(int 1))"},
      {"@| %%(a = 1)", "agg-record(\"rec\", literal(text \"a\"), literal(int 1), enriched)"},
      {"@| .n(1)", "agg-push(\"n\", literal(int 1))"},
      {"@| .(1)", "agg-push(literal(int 1))"},
      {"@| .\"2nd\"(1)", "agg-push(\"2nd\", literal(int 1))"},
      {"@| .n(1 | count)", "agg-push(\"n\", piped(literal(int 1), cmd(\"count\")))"},
      {"@| count", "agg(\"count\")"},
      {"@| #(3)", "agg(\"#\", literal(int 3))"},
      {"@| melt(--name=k --value=v)", "agg(\"melt\", option(\"--name\", literal(text \"k\")), option(\"--value\", "
                                      "literal(text \"v\")))"},
  });
}

// Scalar mode is observed through a later "/b" or "/d", which is refused while the mode is on.
// Values, commands and a path ending in a property turn it on; plain pushes, repeated or not, turn
// it off again. Filters and "@| .n(1)" leave it as it was, so each of them appears both after
// count and directly after "/a".
TEST(Pipelines, ScalarModeFollowsTheStageKinds) {
  const std::string refused = "cannot navigate in scalar mode";
  struct Case {
    const char* query;
    bool navigates;
  };
  for (const Case& c : {
           Case{"/a | /b | /c", true},
           Case{"/a::x | /b", false},
           Case{"/a | count | /b", false},
           Case{"/a | count | .n | /b", true},
           Case{"/a | count | . | /b", true},
           Case{"/a | count | .n(/x) | /b", true},
           Case{"/a | count | .n%(k = 1) | /b", true},
           Case{"/a | count | .% | /b", true},
           Case{"/a | count | .x {2} | /b", true},
           Case{"/a | count | [::k = 1] | /b", false},
           Case{"/a | [::k = 1] | /b", true},
           Case{"/a | count @| .n(1) | /b", false},
           Case{"/a @| .n(1) | /b", true},
           Case{"/a @| [1] | /b", true},
           Case{"/a | /b::c | /d", false},
           Case{"/a | /b | /d", true},
           Case{"/a | $.x | /b", false},
           Case{"/a | %. | /b", false},
           Case{"/a | ... | /b", false},
           Case{"/a +| 1 | /b", false},
           Case{"/a $| upper | /b", false},
           Case{"/a @| count | /b", false},
           Case{"/a @| $.x | /b", false},
       }) {
    const std::string out = dumped(c.query);
    // The refusal text must be absent exactly when the row says the query navigates, so one
    // comparison serves both kinds of row.
    EXPECT_EQ(out.find(refused) == std::string::npos, c.navigates) << c.query << ": " << out;
    if (c.navigates) {
      // A query that failed for some other reason would also lack the refusal text, so a
      // navigating row must produce a real tree as well.
      EXPECT_EQ(out.rfind("query(", 0), 0u) << c.query << ": " << out;
    }
  }
  // In scalar mode a parenthesized path is a value, not a hop.
  EXPECT_EQ(on_a("| count | (/b)"), "cmd(\"count\"), expr(path(group({1;1}, [step(/, name \"b\")])))");
}

TEST(Pipelines, ScalarModeTable) {
  // The stage is always parsed with scalar mode off, whatever mode is asked about afterwards. That
  // way "| /b" can be built and then tested against a scalar mode in which the parser would refuse
  // it.
  auto stage = [](std::string_view text) {
    auto tokens = lex_query_tokens(text);
    EXPECT_TRUE(tokens) << text;
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    std::vector<Push> stages;
    auto read = parse_pipeline(parser, stages, false);
    EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error().display());
    // The text must hold exactly one stage, because the first one is what the lambda hands back.
    EXPECT_EQ(stages.size(), 1u) << text;
    return std::move(stages.front());
  };
  // Kept: filters and selections and the aggregate push change nothing.
  for (const char* kept : {"| [::a = 1]", "@| [1]", "@| .n(1)"}) {
    // Both starting modes are tried, since a single one could not tell "unchanged" from a fixed
    // answer.
    const Push s = stage(kept);
    EXPECT_TRUE(scalar_mode_after(s, true)) << kept;
    EXPECT_FALSE(scalar_mode_after(s, false)) << kept;
  }
  // From here each starting mode is the opposite of the expected one, so a function that merely
  // returned its input would fail these lines.
  EXPECT_TRUE(scalar_mode_after(stage("| /b::c"), false));
  EXPECT_FALSE(scalar_mode_after(stage("| /b"), true));
  EXPECT_FALSE(scalar_mode_after(stage("| .x {2}"), true));
  // The pipe matters as well as the stage: ".x" after a plain pipe turns scalar mode off, but
  // appended it turns the mode on.
  EXPECT_TRUE(scalar_mode_after(stage("+| .x"), false));
  EXPECT_TRUE(scalar_mode_after(stage("$| upper"), false));
}

// A chain of pipes stays flat: "::x $| upper | lower" is one piped node holding the value and its
// two stages in order, not a nest of two.
TEST(Pipelines, PipesInsideExpressions) {
  expect_rows({
      {"| (::x @| [1])", "expr(piped(path(property \"x\"), select(index(1))))"},
      {"| (::x $| upper | lower)", "expr(piped(path(property \"x\"), map(cmd(\"upper\")), cmd(\"lower\")))"},
      {"| (::x @| count)", "expr(piped(path(property \"x\"), agg(\"count\")))"},
      {"| (::x @| $.t)", "expr(piped(path(property \"x\"), agg-recall($.t)))"},
  });
  const std::string push_refused =
      "error: parse error: a pipe inside an expression transforms a value; pushes belong to real capsae (use a "
      "command)";
  // The last two rows have no parentheses: the stage under "$|" falls under the same refusal of
  // pushes as a pipe inside an expression.
  for (const char* text : {"/a | (::x | .y)", "/a | (::x | .)", "/a | (::x | .y(1))", "/a | (::x | .%)",
                           "/a | (::x @| .t(1))", "/a $| .name", "/a $| .n%(k = 1)"}) {
    EXPECT_EQ(dumped(text).rfind(push_refused, 0), 0u) << text << ": " << dumped(text);
  }
}

// At the stage rule directly: the caller's scalar mode decides what a hop is.
TEST(Pipelines, StageRuleTakesTheCallersMode) {
  auto stage = [](std::string_view text, bool scalar) {
    auto tokens = lex_query_tokens(text);
    if (!tokens) return "lex: " + tokens.error().display();
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    auto result = parse_pipeline_stage(parser, scalar);
    // The bare message is used here, without the "parse error: " and position that display adds,
    // so these expectations start differently from those above.
    if (!result) return "error: " + result.error().message;
    std::string out = dump_tree(*result);
    // The stage rule reads one stage and leaves the rest to its caller. For "upper | lower" it
    // stops at token 1, the pipe, and the suffix makes that visible.
    if (!parser.at_end()) out += " <stops at " + std::to_string(parser.position) + ">";
    return out;
  };
  EXPECT_EQ(stage("/b", false), "nav(step(/, name \"b\"))");
  EXPECT_EQ(stage("/b", true).rfind("error: cannot navigate in scalar mode", 0), 0u);
  EXPECT_EQ(stage("(/b)", true), "expr(path(group({1;1}, [step(/, name \"b\")])))");
  EXPECT_EQ(stage("::b-->c", true), "expr(path(step(-->, any, label \"c\", property \"b\")))");
  // "x" multiplies when an operand follows, as in "| x 2"; with a pipe next it is taken as a
  // command name instead.
  EXPECT_EQ(stage("x |", false), "error: pipeline command 'x'");
  EXPECT_EQ(stage("upper | lower", false), "cmd(\"upper\") <stops at 1>");
}

TEST(Pipelines, NavigationPathStarts) {
  auto path = [](std::string_view text) {
    auto tokens = lex_query_tokens(text);
    if (!tokens) return "lex: " + tokens.error().display();
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    auto result = parse_navigation_path(parser);
    if (!result) return "error: " + result.error().message;
    return dump_tree(*result);
  };
  EXPECT_EQ(path("^"), "branch(anchored)");
  EXPECT_EQ(path("^/a"), "branch(anchored, step(/, name \"a\"))");
  EXPECT_EQ(path("*//x/y"), "branch(anchored, step(*//, name \"x\"), step(/, name \"y\"))");
  EXPECT_EQ(path("*//?x"), "error: '*//' searches the whole arbor and takes no reach ('*//?', '*//!')");
  EXPECT_EQ(path("((!1))/b"), "branch(node-id(literal(int 1)), step(/, name \"b\"))");
  EXPECT_EQ(path("((m))::k"), "branch(mark \"m\", property \"k\")");
}

// Each ".n(" body is read as a query first; a body that fails late falls
// back to a value, and an enclosing body that fails reads it again. Without
// the memo of fallbacks the work doubles per level.
TEST(PipelineGuards, LateFailingNestsStayLinear) {
  std::string body = "/p";
  // With i = 0 this gives "/p | .n0(/p) + 1". The query reading gets as far as the "+", and the
  // value reading then meets a push after a pipe, so both readings of each level fail late. At 30
  // levels, doubling would mean about 2^30 readings.
  for (int i = 0; i < 30; ++i) body = "/p | .n" + std::to_string(i) + "(" + body + ") + 1";
  const std::string query = "/a | .top(" + body + ")";
  const std::string out = dumped(query);
  EXPECT_EQ(out.rfind("error: parse error: a pipe inside an expression transforms a value", 0), 0u) << out;
}

TEST(PipelineGuards, NestedStagesStopAtTheLimit) {
  const std::string too_deep = "error: parse error: query nested more than 64 levels deep";
  // Twenty nested pushes lie within the limit of 64, which shows that the refusals below come from
  // depth and not from the shape of the text.
  EXPECT_EQ(dumped("/a" + repeated(" | .n(::b", 20) + repeated(")", 20)).rfind("query(", 0), 0u);
  for (const std::string& deep : {"/a" + repeated(" | .n(::b", 300) + repeated(")", 300),
                                  "/a" + repeated(" | (1", 300) + repeated(")", 300),
                                  "/a" + repeated(" $| (1", 300) + repeated(")", 300),
                                  "/a" + repeated(" @| .n(::b", 300) + repeated(")", 300)}) {
    // The message is cut to 200 characters because a query 300 levels deep that did parse would
    // print a very long dump.
    EXPECT_EQ(dumped(deep).rfind(too_deep, 0), 0u) << deep.substr(0, 30) << ": " << dumped(deep).substr(0, 200);
  }
}

}  // namespace
}  // namespace nilvo
