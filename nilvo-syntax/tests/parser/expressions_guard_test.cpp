// The one nesting guard over every recursion of the expression grammar, and
// the navigation-group attempt that must stay linear and leave no trace.

#include "nilvo-syntax/tests/parser/expression_cases.hpp"
#include "nilvo-syntax/tests/parser/parse_helpers.hpp"

#include "nilvo-syntax/src/parser/grammar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using test::condition;
using test::expression;
using test::parse_failure;
using test::repeated;
using test::value_expression;

// Holds the whole outcome line, prefix included, so it compares with `expression`, `condition` and
// `value_expression`. Tests that read `error().message` directly need the bare text instead.
const std::string too_deep = parse_failure("query nested more than 64 levels deep");

// Pins both sides of the limit. 63 signs pass and 64 fail, so the 64 levels are not all available
// to the signs: one goes to the expression around them. The space after each "-" matters, because
// a glued "-1" is read as a negative literal and not as `neg`.
TEST(ExpressionGuard, UnaryMinusChainStopsAtTheLimit) {
  const std::string passes = expression(repeated("- ", 63) + "1");
  // `rfind(prefix, 0)` can match at index 0 alone, so comparing it with 0 is a starts-with test.
  // The closing parentheses after the literal are left unchecked.
  EXPECT_EQ(passes.rfind(repeated("neg(", 63) + "literal(int 1)", 0), 0u) << passes.substr(0, 120);
  EXPECT_EQ(expression(repeated("- ", 64) + "1"), too_deep);
}

// Each row drives a different recursion: negation by sign and by dotted word, value groups, step
// brackets, parenthesized range bounds, and the else and then branches of a conditional. A new
// recursive rule in the grammar deserves a row here.
TEST(ExpressionGuard, EveryRecursionIsBounded) {
  struct Deep {
    std::string shallow;
    std::string deep;
    std::string (*rule)(std::string_view);
  };
  // The captureless lambdas convert to the plain function pointer in `Deep`. `expression` could
  // not be stored directly, since its defaulted second parameter is still part of its type.
  auto cond = [](std::string_view q) { return condition(q); };
  auto value = [](std::string_view q) { return value_expression(q); };
  auto expr = [](std::string_view q) { return expression(q); };
  // Repeat counts differ because constructs cost different amounts: 40 groups or brackets overflow
  // since each spends more than one level, while the other rows use 65 or 70.
  const Deep cases[] = {
      {repeated("! ", 20) + "::a", repeated("! ", 65) + "::a", cond},
      {repeated(".не. ", 20) + "::a", repeated(".не. ", 65) + "::a", cond},
      {repeated("( ", 10) + "1" + repeated(")", 10), repeated("( ", 40) + "1" + repeated(")", 40), expr},
      {repeated("/a[", 5) + "1" + repeated("]", 5), repeated("/a[", 40) + "1" + repeated("]", 40), expr},
      {repeated("1..(", 5) + "1" + repeated(")", 5), repeated("1..(", 70) + "1" + repeated(")", 70), expr},
      {repeated("::a ? 1 : ", 10) + "0", repeated("::a ? 1 : ", 70) + "0", value},
      {repeated("::a ? ", 10) + "0" + repeated(" : 1", 10), repeated("::a ? ", 70) + "0" + repeated(" : 1", 70),
       value},
  };
  for (const Deep& c : cases) {
    // The shallow form shows that the syntax itself is accepted, so the failure of the deep form
    // comes from its depth. Both runs also pass the check in `run_rule` that the nesting depth is
    // back at zero, on success and on error.
    EXPECT_EQ(c.rule(c.shallow).rfind("error", 0), std::string::npos) << c.shallow;
    EXPECT_EQ(c.rule(c.deep), too_deep) << c.deep.substr(0, 40);
  }
}

// Chains built by loops are not recursions: they take any length.
TEST(ExpressionGuard, LongChainsAreLoopsNotRecursion) {
  const std::string sum = expression("1" + repeated(" + 1", 5000));
  EXPECT_EQ(sum.rfind(repeated("arith(+, ", 5000) + "literal(int 1)", 0), 0u);
  // Coalescing nests to the right, so the repeated prefix holds a complete left operand each time.
  // The sum above and the `||` chain below nest to the left, and their prefix is a run of opening
  // nodes.
  const std::string coalesced = value_expression("::a" + repeated(" ?? ::a", 2000));
  EXPECT_EQ(coalesced.rfind(repeated("coalesce(path(property \"a\"), ", 2000), 0), 0u);
  const std::string ors = condition("::a" + repeated(" || ::a", 5000));
  EXPECT_EQ(ors.rfind(repeated("or(", 5000), 0), 0u);
}

// A name expression that runs into the limit fails the parse instead of
// answering "nothing", which the trait filter would take as "no selector".
TEST(ExpressionGuard, NameExpressionsFailAtTheLimit) {
  for (const std::string& text : {repeated("!", 70) + "a", repeated("(", 70) + "a" + repeated(")", 70)}) {
    auto tokens = lex_query_tokens(text);
    ASSERT_TRUE(tokens.has_value()) << text;
    QueryParser labels = make_query_parser(*tokens, {}, nullptr);
    auto label = parse_label_expression(labels);
    // The result has two layers: an error outside, and an optional inside that is empty when there
    // is no label expression. Hitting the limit must show up in the outer layer.
    ASSERT_FALSE(label.has_value()) << text;
    EXPECT_EQ(label.error().message, "query nested more than 64 levels deep");
    EXPECT_EQ(labels.nesting_depth, 0u);
  }
  auto tokens = lex_query_tokens("x<" + repeated("(", 70) + "a" + repeated(")", 70) + ">");
  ASSERT_TRUE(tokens.has_value());
  QueryParser traits = make_query_parser(*tokens, {}, nullptr);
  // Skips the name "x" so that the trait filter starts at its "<".
  traits.position = 1;
  auto filter = parse_trait_filter(traits);
  ASSERT_FALSE(filter.has_value());
  EXPECT_EQ(filter.error().message, "query nested more than 64 levels deep");
}

TEST(ExpressionGuard, LabelExpressionLevels) {
  struct LabelCase {
    const char* text;
    const char* labels;  // the normal form, or "none"
  };
  // `&&` binds tighter than `|`, so "a|b && !c" is a or (b and not c), which distributes to (a or
  // b) and (a or not c). An unclosed group answers "none" without an error, and a lone ".not."
  // with nothing to negate is taken as a name.
  const LabelCase cases[] = {
      {"a|b && !c", "[[a, b], [a, !c]]"},
      {"a || b .и. .όχι. c", "[[a, b], [a, !c]]"},
      {"(a|b", "none"},
      {".not.", "[[.not.]]"},
  };
  for (const LabelCase& c : cases) {
    auto tokens = lex_query_tokens(c.text);
    ASSERT_TRUE(tokens.has_value()) << c.text;
    QueryParser parser = make_query_parser(*tokens, {}, nullptr);
    auto expr = parse_label_expression(parser);
    ASSERT_TRUE(expr.has_value()) << c.text;
    std::string shown = "none";
    if (expr->has_value()) {
      auto form = trait_conjunctive_normal_form(**expr);
      ASSERT_TRUE(form.has_value());
      shown = dump_traits(*form);
    }
    EXPECT_EQ(shown, c.labels) << c.text;
  }
}

// Builds from the inside out: one level gives "(/a[1] * 2)", two give "(/a[(/a[1] * 2)] * 2)".
std::string nested_navigation(int levels) {
  std::string text = "1";
  for (int i = 0; i < levels; ++i) text = "(/a[" + text + "] * 2)";
  return text;
}

// Each level is first tried as a navigation group, which fails at "*", and
// then read as a value group; without the memo every level doubles the work.
TEST(ExpressionGuard, FailedNavigationAttemptsAreReadOnce) {
  // Doubling over 13 levels would read the innermost part 2^13 = 8192 times. At three nesting
  // levels each, 13 need about 39 of the 64, while 30 would need about 90.
  for (int levels : {13, 30}) {
    const std::string shown = expression(nested_navigation(levels));
    if (levels == 13) {
      const std::string level = "arith(*, path(step(/, name \"a\", expr(";
      // The innermost bracket holds a plain 1 and becomes a position, `index(1)`. The 12 brackets
      // around it hold arithmetic and become `expr(`.
      const std::string innermost = "arith(*, path(step(/, name \"a\", index(1))), literal(int 2))";
      EXPECT_EQ(shown.rfind(repeated(level, 12) + innermost, 0), 0u) << shown.substr(0, 200);
    } else {
      // Three nesting levels a level (step, condition, expression): 30 do not fit.
      EXPECT_EQ(shown, too_deep);
    }
  }
}

TEST(ExpressionGuard, AFailedAttemptLeavesNoTrace) {
  auto tokens = lex_query_tokens("(/a * 2)");
  ASSERT_TRUE(tokens.has_value());
  QueryParser parser = make_query_parser(*tokens, {}, nullptr);
  // Nonzero starting values tell restoring apart from clearing: an attempt that reset the counters
  // to 0 or emptied the lists would fail the checks below.
  parser.captures.push_back(CaptureRecord{"m", "r", 1, 0});
  parser.expansion_texts.push_back("kept");
  parser.open_parens = 2;
  parser.predicate_depth = 1;
  auto result = parse_expression(parser);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(dump_tree(*result), "arith(*, path(step(/, name \"a\")), literal(int 2))");
  EXPECT_TRUE(parser.at_end());
  EXPECT_EQ(parser.open_parens, 2u);
  EXPECT_EQ(parser.predicate_depth, 1u);
  EXPECT_EQ(parser.nesting_depth, 0u);
  EXPECT_EQ(parser.captures.size(), 1u);
  EXPECT_EQ(parser.expansion_texts.size(), 1u);

  // What an attempt appended goes with it.
  const ParserCheckpoint start = save_checkpoint(parser);
  // Stands in for a failed attempt by changing the state by hand after the checkpoint: two
  // appended entries, a moved position and a raised depth.
  parser.captures.push_back(CaptureRecord{"m", "s", 1, 0});
  parser.expansion_texts.push_back("dropped");
  parser.position = 0;
  parser.subcontext_depth = 3;
  rewind_to(parser, start);
  EXPECT_EQ(parser.captures.size(), 1u);
  EXPECT_EQ(parser.expansion_texts.back(), "kept");
  EXPECT_EQ(parser.subcontext_depth, 0u);
  // The checkpoint was taken at the end of the input, so restoring it moves the position forward
  // again from 0.
  EXPECT_TRUE(parser.at_end());
}

}  // namespace
}  // namespace nilvo
