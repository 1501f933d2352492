// Definitions invoked inside a walk, in a group alternative, as operands and
// after a pipe, by the trees they give (their refusals are cases/fragments.txt);
// and the parser's half of macro expansion, over a host whose bodies are
// literal expression heads (the engine's host runs real bodies).

#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/tests/parser/parse_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using test::parsed;

// The second field is the tree's dump, or the display text of the error where a case is refused.
struct InvocationCase {
  const char* query;
  const char* shown;
};

// The query is printed on a mismatch, since a failure inside the loop would not otherwise tell
// which case it was.
void expect_all(std::initializer_list<InvocationCase> cases) {
  for (const InvocationCase& c : cases) EXPECT_EQ(parsed(c.query), c.shown) << c.query;
}

// A body of steps is spliced in flat, and a body of predicates is added to the step before it. A
// group appears only where it is needed: "&t*" must repeat "/a/b" as a whole, and "&u{2;3}" keeps
// the two sides of the union as alternatives. Predicates written after the reference follow the
// fragment's own on the same step.
TEST(WalkSplice, FragmentsContinueOrRefineTheWalk) {
  expect_all({
      {"def &t: /title ; /book&t",
       "query(branch(step(/, name \"book\"), step(/, name \"title\")))"},
      {"def &p: [::year > 1900] ; /book&p[::lang = \"en\"]",
       "query(branch(step(/, name \"book\", expr(compare(>, path(property \"year\"), literal(int 1900))), "
       "expr(compare(=, path(property \"lang\"), literal(text \"en\"))))))"},
      // The walk goes on after a splice.
      {"def &t: /a/b ; /x&t/c",
       "query(branch(step(/, name \"x\"), step(/, name \"a\"), step(/, name \"b\"), step(/, name \"c\")))"},
      {"def &t: /a/b ; /x&t*",
       "query(branch(step(/, name \"x\"), group({0;}, [step(/, name \"a\"), step(/, name \"b\")])))"},
      {"def &u: /a || /b ; /x&u{2;3}",
       "query(branch(step(/, name \"x\"), group({2;3}, [step(/, name \"a\")], [step(/, name \"b\")])))"},
      {"def &k($v): /a[::k = $v] ; /x&k(7)",
       "query(branch(step(/, name \"x\"), step(/, name \"a\", expr(compare(=, path(property \"k\"), literal(int "
       "7))))))"},
      // A fragment ending in a projection ends the branch.
      {"def &n: /a::k ; /x&n",
       "query(branch(step(/, name \"x\"), step(/, name \"a\"), property \"k\"))"},
      // In a group alternative.
      {"def &t: /title ; /x(/y&t|/b)",
       "query(branch(step(/, name \"x\"), group({1;1}, [step(/, name \"y\"), step(/, name \"title\")], [step(/, "
       "name \"b\")])))"},
      {"def &p: [::n > 1] ; /x(/y&p|/b)",
       "query(branch(step(/, name \"x\"), group({1;1}, [step(/, name \"y\", expr(compare(>, path(property \"n\"), "
       "literal(int 1))))], [step(/, name \"b\")])))"},
  });
}


// A body must become one value here, so its form decides the wrapping. A union turns into a group
// taken exactly once, {1;1}. Several predicates are joined by "and" within parentheses, so that
// they stay together beside other operators. A body with a pipeline becomes "piped", and its
// result can then be compared, as in "&v > 1".
TEST(OperandReference, EachKindAsOneOperand) {
  expect_all({
      {"def &a: /author ; /x[&a]",
       "query(branch(step(/, name \"x\", expr(path(step(/, name \"author\"))))))"},
      {"def &ab: /author || /editor ; /x[&ab]",
       "query(branch(step(/, name \"x\", expr(path(group({1;1}, [step(/, name \"author\")], [step(/, name "
       "\"editor\")]))))))"},
      {"def &p: [::x = 1][::y = 2] ; /z[&p]",
       "query(branch(step(/, name \"z\", expr(parens(and(compare(=, path(property \"x\"), literal(int 1)), "
       "compare(=, path(property \"y\"), literal(int 2))))))))"},
      {"def &v: /a | count ; /z[&v > 1]",
       "query(branch(step(/, name \"z\", expr(compare(>, piped(path(step(/, name \"a\")), cmd(\"count\")), "
       "literal(int 1))))))"},
      // Outside a predicate a reverse resolution may stand in the operand.
      {"def &r: /a<-- ; /x | upper(&r)",
       "query(branch(step(/, name \"x\")), pipeline, cmd(\"upper\", path(step(/, name \"a\"), step(<--, any))))"},
      {"def &a: /name:: ; /users/*[&a = \"bob\"]::age",
       "query(branch(step(/, name \"users\"), step(/, any, expr(compare(=, path(step(/, name \"name\"), property), "
       "literal(text \"bob\")))), property \"age\"))"},
  });
}


// The stages of the body take the place of the reference, and the pipe in front of it adds no
// stage. "/a @| &agg | upper" therefore gives two stages, "agg" and "cmd". Each predicate of a
// body becomes a filter of its own. The last case does the same inside a hole.
TEST(PipeInvocation, FragmentsAfterAPipe) {
  expect_all({
      {"def &clean: | .x ; /a | &clean",
       "query(branch(step(/, name \"a\")), pipeline, push(\"x\"))"},
      {"def &two: [::a = 1][::b = 2] ; /r | &two",
       "query(branch(step(/, name \"r\")), pipeline, filter(compare(=, path(property \"a\"), literal(int 1))), "
       "filter(compare(=, path(property \"b\"), literal(int 2))))"},
      {"def &agg: @| count ; /a @| &agg | upper",
       "query(branch(step(/, name \"a\")), pipeline, agg(\"count\"), cmd(\"upper\"))"},
      {"def &f($n): | round($n) ; /a | &f(2)",
       "query(branch(step(/, name \"a\")), pipeline, cmd(\"round\", literal(int 2)))"},
      {"def &u: | upper ; = \"${::a | &u}\"",
       "query(branch(anchored), pipeline, expr(interp(piped(path(property \"a\"), cmd(\"upper\")))))"},
  });
}


// Bodies of the form "= literal" yield that literal ("= @(…)" its items);
// any other body ends on nodes.
class LiteralBodies final : public MacroHost {
 public:
  // Mutable because run_macro_body is const but has to log its calls. Each run adds one entry, in
  // the order of the runs.
  mutable std::vector<std::string> data_seen;

  std::expected<MacroBodyResult, QueryError> run_macro_body(const Query& body, std::span<const MacroArgument>,
                                                           const Adapter* data) const override {
    data_seen.push_back(data == nullptr ? "none" : "data");
    MacroBodyResult out;
    // Only a body with exactly one stage can count as a literal head. Any other number of stages
    // gives null here and is reported as nodes.
    const auto* head = body.pipeline.size() == 1 ? std::get_if<ExprStage>(&body.pipeline.front().node) : nullptr;
    if (head == nullptr) {
      out.nodes = true;
    } else if (const auto* list = std::get_if<ExprList>(&head->expr.node)) {
      // std::get throws on an item that is not a literal, so bodies used with this host must hold
      // literals by the time they run. An empty "@()" adds no value and leaves the nodes flag
      // alone, which is how the "expanded to nothing" case arises.
      for (const Expr& item : list->items) out.values.push_back(std::get<ExprLiteral>(item.node).value);
    } else {
      out.values.push_back(std::get<ExprLiteral>(head->expr.node).value);
    }
    return out;
  }
  // The empty summaries report no recalls for any query or expression, so register captures play
  // no part in these tests.
  RegisterSummary register_summary(const Query&) const override { return {}; }
  RegisterSummary register_summary(const Expr&) const override { return {}; }
  NameSet expression_words(const Expr&) const override { return {}; }
};

std::string expanded(std::string_view text, const Adapter* source = nullptr) {
  // One host serves all calls, so its log keeps growing. The test that reads the log makes a host
  // of its own.
  static const LiteralBodies host;
  auto lexed = lex_query(text);
  if (!lexed) return lexed.error().display();
  // The source is null unless the caller passes one, and that is what makes the data-aware "&d!"
  // fail among the refusals.
  auto query = parse_query(lexed->tokens, lexed->spans, {}, source, &host);
  if (!query) return query.error().display();
  return dump_tree(*query);
}

// The text a body yields is parsed by the rule of the place where the macro is invoked. "/b"
// between "/a" and "/c" becomes a step, "| count" after a pipe becomes a stage, and "::k" in
// brackets becomes an operand. For "&m(\"/z\")" the host sees a literal in place of "$p", because
// it ignores the argument list it is given.
TEST(MacroExpansion, TextsSplicedAtEverySite) {
  const InvocationCase cases[] = {
      {"macro &m: = \"/a/b\" ; &m", "query(branch(step(/, name \"a\"), step(/, name \"b\")))"},
      {"macro &m: = \"/b\" ; /a&m/c", "query(branch(step(/, name \"a\"), step(/, name \"b\"), step(/, name \"c\")))"},
      {"macro &m: = \"| count\" ; /a | &m", "query(branch(step(/, name \"a\")), pipeline, cmd(\"count\"))"},
      {"macro &m: = \"::k\" ; /a[&m = 1]",
       "query(branch(step(/, name \"a\", expr(compare(=, path(property \"k\"), literal(int 1))))))"},
      // Arguments are bound to the body's parameters before it runs.
      {"macro &m($p): = $p ; &m(\"/z\")", "query(branch(step(/, name \"z\")))"},
      // The expansion sees only what was defined before the macro.
      {"def &t: /t ; macro &m: = \"/a&t\" ; &m", "query(branch(step(/, name \"a\"), step(/, name \"t\")))"},
  };
  for (const InvocationCase& c : cases) EXPECT_EQ(expanded(c.query), c.shown) << c.query;
}

// The place of the call decides the refusal. The same two values are too many branches at path
// position, but after a pipe they are joined as "/x /y" and refused as a query fragment. With "@r"
// the count is a minimum, shown as "2+". A blank text and an empty list both count as nothing.
// Text left over after a complete operand or pipeline is an error.
TEST(MacroExpansion, Refusals) {
  const InvocationCase cases[] = {
      {"macro &m($a; $b): = \"/x\" ; &m(1)", "parse error: macro '&m' takes 2 argument(s), got 1 (at character 32)"},
      {"macro &m($a; $b; @r): = \"/x\" ; &m(1)",
       "parse error: macro '&m' takes 2+ argument(s), got 1 (at character 36)"},
      {"macro &two: = @(\"/x\", \"/y\") ; &two",
       "expansion error: macro '&two' expanded to 2 branch-shaped values; space-joined they would read as one "
       "path — join them into a union (@| join(' || ')) or emit a single group"},
      {"macro &two: = @(\"/x\", \"/y\") ; /a | &two",
       "parse error: macro '&two' expanded to a query fragment ('/x /y'); invoke it at path position — or have "
       "the body emit a leading '| ' to splice as pipeline commands (at character 37)"},
      {"macro &m: = \"| .x\" ; /a @| &m",
       "parse error: macro '&m' expanded to a '|' pipeline ('| .x') but was invoked with '@|' (at character 29)"},
      {"macro &none: = \"  \" ; &none", "expansion error: macro '&none' expanded to nothing"},
      {"macro &none: = @() ; /a | &none", "expansion error: macro '&none' expanded to nothing"},
      {"macro &n: /* ; &n",
       "parse error: macro '&n' must produce query text; its body returned nodes (project or interpolate) (at "
       "character 17)"},
      {"macro &d!: /data/q:: ; &d!",
       "parse error: macro '&d!' is data-aware: its expansion reads the dataset, so it needs an input (it cannot "
       "expand from query text alone) (at character 26)"},
      {"macro &m: = \"| .x\" ; /a&m",
       "expansion error: macro '&m' expanded to a pipeline fragment ('| .x'); at path position it must expand to "
       "navigation steps"},
      {"macro &m: = \"| .x\" ; &m",
       "expansion error: macro '&m' expanded to a pipeline fragment ('| .x'); invoke it after a pipe"},
      {"macro &m: = \"/b/[\" ; /a&m",
       "expansion error: in expansion of '&m' ('/b/['): parse error: a navigation operator must be followed by a "
       "name"},
      {"macro &m: = \"1 2\" ; /a[&m]",
       "parse error: macro '&m' expanded to text with trailing content ('1 2') (at character 26)"},
      {"macro &m: = \"| count )\" ; /a | &m",
       "parse error: macro '&m' expanded to text with trailing content ('| count )') (at character 33)"},
      {"macro &m: = \"\\\"x\" ; &m",
       "expansion error: in expansion of '&m' ('\"x'): lex error: unterminated quoted name (\"…)"},
  };
  for (const InvocationCase& c : cases) EXPECT_EQ(expanded(c.query), c.shown) << c.query;
}

TEST(MacroExpansion, DataAwareBodiesSeeTheSourceAndPureOnesDoNot) {
  // A local host starts with an empty log, so the entries compared below come from this one query.
  LiteralBodies host;
  const std::string text = "macro &d!: = \"/a\" ; macro &p: = \"/b\" ; &d! || &p";
  auto lexed = lex_query(text);
  ASSERT_TRUE(lexed);
  // Any non-null source stands for the run's input here; the parser only hands it on.
  const auto* source = reinterpret_cast<const Adapter*>(&host);
  auto query = parse_query(lexed->tokens, lexed->spans, {}, source, &host);
  ASSERT_TRUE(query) << query.error().display();
  // Two entries mean that each body ran once, the left branch first. The "!" alone decides who
  // sees the source, as both macros are run with the same one.
  EXPECT_EQ(host.data_seen, (std::vector<std::string>{"data", "none"}));
}

// Defining a macro needs no host. The refusal comes from the invocation, which has nothing to run
// the body.
TEST(MacroExpansion, WithoutAHostAMacroDoesNotExpand) {
  EXPECT_EQ(parsed("macro &m: = \"/a\" ; &m"),
            "not yet supported: the expansion of macro '&m' outside a run");
}

// Each expansion is parsed one level deeper than the text that invoked it, which also stops long
// chains of macros.
TEST(MacroExpansion, NestingIsBoundedAt64Levels) {
  // &m0 expands to "/x"; each &mN to "&m(N-1)", one nesting level deeper.
  auto chain = [](int depth) {
    std::string text = "macro &m0: = \"/x\" ;";
    // The definitions are written in rising order because an expansion sees only what was defined
    // before its macro. A depth of 2 defines "&m0", "&m1" and "&m2" and ends in " &m2", which
    // unfolds to "&m1", then "&m0", then "/x".
    for (int i = 1; i <= depth; ++i) {
      text += " macro &m" + std::to_string(i) + ": = \"&m" + std::to_string(i - 1) + "\" ;";
    }
    return text + " &m" + std::to_string(depth);
  };
  // The two depths lie on either side of the bound and do not pin the exact level at which it
  // takes effect. The error is compared only up to its position in the text.
  EXPECT_EQ(expanded(chain(60)), "query(branch(step(/, name \"x\")))");
  EXPECT_TRUE(expanded(chain(65)).starts_with("parse error: query nested more than 64 levels deep (at character "));
}

}  // namespace
}  // namespace nilvo
