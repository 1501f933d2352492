// Whole queries: unions, flat correlation chains, expression heads,
// fragments at the branch head and their splices, pattern pushes, and the
// bounds on splices and on rewinding sub-query attempts.

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/tests/parser/parse_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using test::parsed;

// The tree is the dump of the whole query, or the display of its failure, which begins "parse
// error:" and ends with a position that counts characters from 1.
struct TreeCase {
  const char* query;
  const char* tree;
};

// As EXPECT_EQ does not stop the loop, a wrong row does not hide the rows after it.
void expect_trees(std::initializer_list<TreeCase> cases) {
  for (const TreeCase& c : cases) EXPECT_EQ(parsed(c.query), c.tree) << c.query;
}

// Joined queries hang side by side under the first one rather than nesting. Stages after the last
// join belong to the outer query, while stages before a further "<=>" stay with the query they
// follow: in the last row "upper" goes to /b and "lower" to /a. "splice 1" says that one outer
// stage, "upper", came before the join.
TEST(QueryLevel, UnionsAndChains) {
  expect_trees({
      {"/a || /b",
       "query(branch(step(/, name \"a\")), branch(step(/, name \"b\")))"},
      {"/a .or. /b",
       "query(branch(step(/, name \"a\")), branch(step(/, name \"b\")))"},
      {"/a '.or.' /b",
       "parse error: expected a navigation operator before '.or.' (queries are root-anchored; start with '/', "
       "or open with an expression head: '= expr') (at character 11)"},
      {"/a | upper <=> /b | count",
       "query(branch(step(/, name \"a\")), pipeline, cmd(\"upper\"), cmd(\"count\"), query(branch(step(/, name "
       "\"b\"))), splice 1)"},
      {"/a <=>? /b <=> /c",
       "query(branch(step(/, name \"a\")), query(branch(step(/, name \"b\")), outer), query(branch(step(/, "
       "name \"c\"))))"},
      {"/a <=> /b[1][::k = _::k]",
       "query(branch(step(/, name \"a\")), query(branch(step(/, name \"b\", index(1), expr(compare(=, "
       "path(property \"k\"), outer(path(property \"k\"))))))))"},
      {"/a <=> /b <=> /c[::k = $$1::k]",
       "query(branch(step(/, name \"a\")), query(branch(step(/, name \"b\"))), query(branch(step(/, name \"c\","
       " expr(compare(=, path(property \"k\"), context(level 1, property \"k\")))))))"},
      {"/a <=> /b @| count",
       "query(branch(step(/, name \"a\")), pipeline, agg(\"count\"), query(branch(step(/, name \"b\"))))"},
      {"/a <=> /b | upper <=> /c | lower",
       "query(branch(step(/, name \"a\")), pipeline, cmd(\"lower\"), query(branch(step(/, name \"b\")), "
       "pipeline, cmd(\"upper\")), query(branch(step(/, name \"c\"))))"},
  });
}

// A query opened by "=" has no path to walk, so it becomes an anchored branch without steps, and
// the expression is the first stage of its pipeline.
TEST(QueryLevel, ExpressionHeads) {
  expect_trees({
      {"= 1 + 2 | upper",
       "query(branch(anchored), pipeline, expr(arith(+, literal(int 1), literal(int 2))), cmd(\"upper\"))"},
      {"= \"${::a:-anon}\"",
       "query(branch(anchored), pipeline, expr(interp(default(path(property \"a\"), literal(text \"anon\")))))"},
  });
}

// A fragment with one branch is spliced step by step into the path that uses it. A union has to
// become a group once anything follows it, since "/c" must apply to both alternatives; used alone
// it stays two branches. Quantifiers become the group's bounds: "*" is {0;} and "+" is {1;}.
// Stages of the fragment come before those of the query using it.
TEST(QueryLevel, FragmentsAtTheBranchHead) {
  expect_trees({
      {"def &t: /a/b ; &t/c",
       "query(branch(step(/, name \"a\"), step(/, name \"b\"), step(/, name \"c\")))"},
      {"def &t: /a/b ; &t",
       "query(branch(step(/, name \"a\"), step(/, name \"b\")))"},
      {"def &u: /a || /b ; &u/c",
       "query(branch(group({1;1}, [step(/, name \"a\")], [step(/, name \"b\")]), step(/, name \"c\")))"},
      {"def &u: /a || /b ; &u",
       "query(branch(step(/, name \"a\")), branch(step(/, name \"b\")))"},
      {"def &u: /a || /b ; &u{2;3}/c",
       "query(branch(group({2;3}, [step(/, name \"a\")], [step(/, name \"b\")]), step(/, name \"c\")))"},
      {"def &t: /a/b ; /x || &t*",
       "query(branch(step(/, name \"x\")), branch(group({0;}, [step(/, name \"a\"), step(/, name \"b\")])))"},
      {"def &t: /a/b ; &t+[::k = 1]?",
       "query(branch(group({1;}, [step(/, name \"a\"), step(/, name \"b\")], expr(compare(=, path(property "
       "\"k\"), literal(int 1))), reach ?)))"},
      {"def &p: /a::title ; &p",
       "query(branch(step(/, name \"a\"), property \"title\"))"},
      {"def &r: /x | count ; &r | upper",
       "query(branch(step(/, name \"x\")), pipeline, cmd(\"count\"), cmd(\"upper\"))"},
      {"def &c: /b | upper <=> /c | lower ; &c | count",
       "query(branch(step(/, name \"b\")), pipeline, cmd(\"upper\"), cmd(\"lower\"), cmd(\"count\"), "
       "query(branch(step(/, name \"c\"))), splice 1)"},
      {"def &h: ^/a ; &h/b",
       "parse error: unexpected trailing input at token Slash (at character 17)"},
      {"def &p($k): /x[::k = $k] ; &p(5)/y",
       "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), literal(int 5)))), step(/, name "
       "\"y\")))"},
      {"def &p($k; $j): /x[::k = $k + $j] ; &p(::a; 2)",
       "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), arith(+, path(property \"a\"), "
       "literal(int 2)))))))"},
      {"def &p: [::a = 1] ; /x || &p",
       "parse error: the predicate fragment '&p' refines the step before it; nothing precedes it here — walk "
       "first ('/div&p') (at character 28)"},
  });
}

// A push in a pattern sits in its alternative ahead of the step it precedes, and its body is a
// subcontext or a value by the same choice as in a pipeline. It does not count as a hop, so an
// alternative made of a push alone is refused; character 16 there is the "|" that ends it.
TEST(QueryLevel, PatternPushes) {
  expect_trees({
      {"/x(.tag(::name)/a|/b)",
       "query(branch(step(/, name \"x\"), group({1;1}, [subcontext(\"tag\", query(branch(property \"name\"))), "
       "step(/, name \"a\")], [step(/, name \"b\")])))"},
      {"/x(.n(::a + 1)/a|/b)",
       "query(branch(step(/, name \"x\"), group({1;1}, [expr-push(\"n\", arith(+, path(property \"a\"), "
       "literal(int 1))), step(/, name \"a\")], [step(/, name \"b\")])))"},
      {"/x(.(/c)/a)",
       "query(branch(step(/, name \"x\"), group({1;1}, [subcontext(query(branch(step(/, name \"c\")))), step(/,"
       " name \"a\")])))"},
      {"/x(.tag(::name)|/b)",
       "parse error: a path-pattern alternative needs at least one hop (at character 16)"},
      {"/x(.n(::a + )/a)",
       "parse error: expected a value or path in a predicate, found Some(RParen) (at character 13)"},
      {"/x(.n(::a/a)",
       "parse error: expected ')' to close a pattern push (at character 10)"},
  });
}

// "def &a1: &a0 || &a0 ;" and so on: each definition doubles the one before.
std::string doubling_definitions(int levels) {
  // For two levels the text is "def &a0: /x ; def &a1: &a0 || &a0 ; def &a2: &a1 || &a1 ; &a2",
  // which expands to four branches. The text grows by one short definition per level while the
  // result doubles.
  std::string text = "def &a0: /x ; ";
  for (int i = 1; i <= levels; ++i) {
    const std::string before = "&a" + std::to_string(i - 1);
    text += "def &a" + std::to_string(i) + ": " + before + " || " + before + " ; ";
  }
  return text + "&a" + std::to_string(levels);
}

TEST(QueryLevel, SplicesHaveANodeBudget) {
  // 2^12 branches of one step each, well inside the budget.
  const std::string small = parsed(doubling_definitions(12));
  // Each copy of "/x" dumps as this same branch text, so counting its occurrences counts the
  // branches: 2 to the 12th is 4096.
  std::size_t branches = 0;
  for (std::size_t at = small.find("branch(step(/, name \"x\"))"); at != std::string::npos;
       at = small.find("branch(step(/, name \"x\"))", at + 1)) {
    ++branches;
  }
  EXPECT_EQ(branches, 4096u) << small.substr(0, 100);
  // The copies double with each definition; the budget stops them early.
  EXPECT_EQ(parsed(doubling_definitions(40)),
            "parse error: fragment '&a17' splices more than 1000000 syntax nodes into the query (at character 434)");
}

// A parameter is replaced inside the holes of a text too, including the fallback after ":-". An
// argument used twice appears in full at both places. Empty parentheses count as no arguments, so
// "&p()" is refused for a fragment with one parameter.
TEST(QueryLevel, ArgumentsReachInterpolationHolesAndStayUnwalked) {
  expect_trees({
      {"def &p($k): /x[::k = \"${$k}\"] ; &p(5)",
       "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), interp(literal(int 5)))))))"},
      {"def &p($k): /x[::k = \"${::a:-$k}\"] ; &p(::b)",
       "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), interp(default(path(property "
       "\"a\"), path(property \"b\"))))))))"},
      {"def &p($k; $j): /x[::k = $k][::j = $j] ; &p(1; 2)",
       "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), literal(int 1))), "
       "expr(compare(=, path(property \"j\"), literal(int 2))))))"},
      {"def &p($k): /x[::k = $k][::j = $k] ; &p(::b + 1)",
       "query(branch(step(/, name \"x\", expr(compare(=, path(property \"k\"), arith(+, path(property \"b\"), "
       "literal(int 1)))), expr(compare(=, path(property \"j\"), arith(+, path(property \"b\"), literal(int "
       "1)))))))"},
      {"def &p($k): /x[::k = $k] ; &p()",
       "parse error: fragment '&p' takes 1 argument(s), got 0 (at character 31)"},
  });
}

std::string late_failing_pipeline_nest(int levels) {
  // ".n(/p | .n(…) + 1)": the body reads as a query up to "+ 1", then as a value.
  std::string inner = ".n(/p)";
  // One level gives ".n(/p | .n(/p) + 1)". Read as a value, it still has a push after a pipe, so
  // this nest ends in a refusal.
  for (int i = 0; i < levels; ++i) inner = ".n(/p | " + inner + " + 1)";
  return "/a | " + inner;
}

std::string late_failing_pattern_nest(int levels) {
  // ".n(/p(…)/q + 1)" inside a group: a query until "+", then a value.
  std::string inner = "/b";
  // One level gives "/a(.n(/p/b + 1)/q)". The "/q" supplies the hop that each alternative needs,
  // and a path plus 1 is a valid value, so this nest parses.
  for (int i = 0; i < levels; ++i) inner = "(.n(/p" + inner + " + 1)/q)";
  return "/a" + inner;
}

TEST(SubcontextBody, ReadsAQueryUpToItsParenthesisOrLeavesNoTrace) {
  // The text begins where a body does, just past the opening parenthesis, and has tokens left
  // after the closing one to show that reading stops there.
  auto ok_tokens = lex_query_tokens("/p | upper) /rest");
  ASSERT_TRUE(ok_tokens.has_value());
  QueryParser ok = make_query_parser(*ok_tokens, {}, nullptr);
  std::optional<Query> body = try_subcontext_body(ok);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(dump_tree(*body), "query(branch(step(/, name \"p\")), pipeline, cmd(\"upper\"))");
  EXPECT_EQ(ok.position, 5u);  // after ")"
  // Both depth counters must return to their starting values on success as well as on failure;
  // otherwise later siblings would be counted as nested deeper than they are.
  EXPECT_EQ(ok.subcontext_depth, 0u);
  EXPECT_EQ(ok.nesting_depth, 0u);

  auto bad_tokens = lex_query_tokens("/p + 1)");
  ASSERT_TRUE(bad_tokens.has_value());
  QueryParser bad = make_query_parser(*bad_tokens, {}, nullptr);
  // A capture recorded before the attempt has to survive it: undoing a failed attempt removes what
  // the attempt added, not what was there earlier.
  bad.captures.push_back(CaptureRecord{"m", "t", 1, 0});
  EXPECT_FALSE(try_subcontext_body(bad).has_value());
  EXPECT_EQ(bad.position, 0u);
  EXPECT_EQ(bad.subcontext_depth, 0u);
  EXPECT_EQ(bad.nesting_depth, 0u);
  EXPECT_EQ(bad.captures.size(), 1u);
  ASSERT_EQ(bad.failed_subcontext_attempts.size(), 1u);
  EXPECT_EQ(bad.failed_subcontext_attempts.begin()->second, 0u);  // fails at any depth
  // Asking again at the same place gives the same answer and adds no second record.
  EXPECT_FALSE(try_subcontext_body(bad).has_value());
  EXPECT_EQ(bad.failed_subcontext_attempts.size(), 1u);

  // Refused by the nesting limit: remembered from the depth it was tried at.
  QueryParser deep = make_query_parser(*ok_tokens, {}, nullptr);
  // Starting at the limit leaves no room for the body, although the same tokens parsed above.
  deep.nesting_depth = max_nesting_depth;
  EXPECT_FALSE(try_subcontext_body(deep).has_value());
  ASSERT_EQ(deep.failed_subcontext_attempts.size(), 1u);
  EXPECT_EQ(deep.failed_subcontext_attempts.begin()->second, max_nesting_depth);
  // A refusal for depth holds from the recorded depth on, so the same body must still be tried
  // when met at a shallower level. Without the depth in the record, this attempt would be wrongly
  // turned away.
  deep.nesting_depth = 0;
  EXPECT_TRUE(try_subcontext_body(deep).has_value());
}

// Each level reads its body as a query, fails at "+ 1" and reads it again as
// a value. Without the failure memo the work doubles per level; the parser
// benchmark under bench/ shows the cost staying linear. Here: the outcome.
TEST(QueryLevel, LateFailingSubqueryAttemptsStayCheap) {
  const std::string texts[] = {late_failing_pipeline_nest(30), late_failing_pattern_nest(30)};
  // The pipeline nest fails (a value pipe takes no push); the pattern nest
  // files values on the way.
  EXPECT_EQ(parsed(texts[0]).rfind("parse error: a pipe inside an expression transforms a value", 0), 0u);
  // This nest does yield a tree; comparing its opening, down to the second expr-push, is enough to
  // show that bodies at successive levels were read as values.
  const std::string pattern = parsed(texts[1]);
  EXPECT_EQ(pattern.rfind("query(branch(step(/, name \"a\"), group({1;1}, [expr-push(\"n\", arith(+, path(step(/, name "
                          "\"p\"), group({1;1}, [expr-push(\"n\"",
                          0),
            0u)
      << pattern.substr(0, 200);
}

}  // namespace
}  // namespace nilvo
