/*
 * Feeds hand-built calls and queries to the stage builders and to the keyed-after-group check, and
 * compares every outcome with exact text. Small helpers turn a result into one string, so a table
 * row can state success or a refusal in the same column. The tests go from name lookup on each
 * pipe, through group order inside joined queries, to the argument shapes of single commands.
 * Builders consume the call they are given, so a row of a case table can be run once, and a test
 * that needs both pipes must build a second call first.
 */
#include "nilvo-syntax/src/parser/grammar.hpp"

#include "nilvo-syntax/tests/parser/ast_builders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace nilvo::test;
using nilvo::Call;
using nilvo::PushKind;
using nilvo::Query;
using nilvo::QueryError;
using nilvo::QueryErrorKind;
using nilvo::Value;

// "" when the stage builds, else the refusal's display text.
std::string on_pipe(Call c) {
  // The call is moved because its arguments are move-only; whatever the caller passed in is spent
  // afterwards.
  auto stage = nilvo::build_command_stage(std::move(c));
  return stage ? std::string() : stage.error().display();
}

// Same convention as on_pipe, for the aggregate pipe. One call can give different answers on the
// two, since names and counted arguments are checked per pipe.
std::string on_aggregate_pipe(Call c) {
  auto stage = nilvo::build_aggregate_stage(std::move(c));
  return stage ? std::string() : stage.error().display();
}

// Takes the query by reference and leaves it intact, so a test can run the check again on the same
// query to look at the error's fields.
std::string keyed_check(const Query& query) {
  auto checked = nilvo::check_keyed_after_group(query);
  return checked ? std::string() : checked.error().display();
}

const std::string ranks_top =
    "parse error: 'top' ranks a context: write '@| top(\u2026)' (on the plain pipe it works per group, after '@| "
    "group')";

// Builds the left side of a '@(a; 1) = v' pair: a list expression whose items are literals. The
// values are moved into the nodes, so the vector is taken by value.
nilvo::Expr name_list(std::vector<Value> names) {
  nilvo::ExprList list;
  for (Value& v : names) list.items.push_back(literal_expr(std::move(v)));
  return nilvo::Expr(nilvo::ExprNode(std::move(list)));
}

// ---------------------------------------------------------------- the pipes

TEST(Stages, NamesAreCheckedAgainstTheTableOnEachPipe) {
  // The hint works in one direction: 'upper' refused on the aggregate pipe gets no pointer to the
  // plain pipe, while 'window' refused on the plain pipe is told to use '@|'.
  EXPECT_EQ(on_aggregate_pipe(call("upper")), "not yet supported: aggregate command 'upper'");
  EXPECT_EQ(on_pipe(call("upper")), "");
  EXPECT_EQ(on_pipe(call("window", num(3))), "not yet supported: pipeline command 'window' ('window' uses '@|')");
  EXPECT_EQ(on_aggregate_pipe(call("window", num(3))), "");
  EXPECT_EQ(on_pipe(call("count")), "");
  EXPECT_EQ(on_pipe(call("csv")), "");
  EXPECT_EQ(on_pipe(call("number")), "");
  // A retired name is a parse error that gives the replacement, unlike an unknown name, which is
  // reported as not yet supported.
  EXPECT_EQ(on_pipe(call("chars")), "parse error: 'chars' is retired: write 'cc'");
  EXPECT_EQ(on_pipe(call("nosuch")), "not yet supported: pipeline command 'nosuch'");
  EXPECT_EQ(on_aggregate_pipe(call("nosuch")), "not yet supported: aggregate command 'nosuch'");
  EXPECT_EQ(on_pipe(call("encoding", text("utf-8"))),
            "not yet supported: pipeline command 'encoding' ('encoding' uses '@|')");
  EXPECT_EQ(on_aggregate_pipe(call("sh")), "not yet supported: aggregate command 'sh'");
  // Lookup is case-sensitive: 'Upper' is unknown although 'upper' builds.
  EXPECT_EQ(on_pipe(call("Upper")), "not yet supported: pipeline command 'Upper'");
  // Arguments are judged on the pipe where the command belongs. On the plain pipe 'ungroup'
  // already fails by name, so its arguments are not reached.
  EXPECT_EQ(on_aggregate_pipe(call("ungroup", num(1))), "parse error: 'ungroup' takes no arguments");
  EXPECT_EQ(on_aggregate_pipe(call("ungroup")), "");
  EXPECT_EQ(on_pipe(call("ungroup")), "not yet supported: pipeline command 'ungroup' ('ungroup' uses '@|')");
}

// Looks at the parts that display() joins. For 'window' these are "not yet supported: ", then the
// message, then the hint, which brings its own leading space and parentheses.
TEST(Stages, RefusalsCarryTheirKindAndNoPosition) {
  auto unsupported = nilvo::build_command_stage(call("window", num(3)));
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().kind, QueryErrorKind::Unsupported);
  EXPECT_EQ(unsupported.error().message, "pipeline command 'window'");
  EXPECT_EQ(unsupported.error().hint, " ('window' uses '@|')");
  // A builder is handed a bare call without a source position, so 'at' stays empty in its
  // refusals.
  EXPECT_EQ(unsupported.error().at, std::nullopt);

  auto missing = nilvo::build_command_stage(call("nosuch"));
  ASSERT_FALSE(missing);
  // An unknown name has no pipe to suggest, so the hint is absent rather than an empty string.
  EXPECT_EQ(missing.error().hint, std::nullopt);

  auto retired = nilvo::build_command_stage(call("chars"));
  ASSERT_FALSE(retired);
  EXPECT_EQ(retired.error().kind, QueryErrorKind::Parse);
  EXPECT_EQ(retired.error().at, std::nullopt);
}

TEST(Stages, EnvironmentCommandsPassWithoutTheTable) {
  // A name with text on both sides of its first colon skips the table and the argument checks: the
  // reversed span 3..1, an error for 'window', passes here. 'env:chars' likewise escapes the
  // retirement of 'chars'.
  EXPECT_EQ(on_pipe(call("env:tool", num(1), span(3, 1))), "");
  EXPECT_EQ(on_aggregate_pipe(call("env:tool", span(3, 1))), "");
  EXPECT_EQ(on_pipe(call("env:chars")), "");
  // The prefix need not be 'env'. In 'a:b:c' the first colon has 'a' before it and 'b:c' after it,
  // which is enough.
  EXPECT_EQ(on_aggregate_pipe(call("a:b:c")), "");
  // Only the first colon counts: at either end the name is looked up as written.
  EXPECT_EQ(on_pipe(call(":tool")), "not yet supported: pipeline command ':tool'");
  // Nothing follows the colon in 'tool:'. In ':a:b' the second colon does have text around it, but
  // the first stands at the start and decides.
  EXPECT_EQ(on_aggregate_pipe(call("tool:")), "not yet supported: aggregate command 'tool:'");
  EXPECT_EQ(on_pipe(call(":a:b")), "not yet supported: pipeline command ':a:b'");
}

// Beyond accepting the call, a builder must tag the stage with the right kind and keep name,
// argument count and argument order.
TEST(Stages, BuildersKeepTheCallInItsStage) {
  auto cmd = nilvo::build_command_stage(call("upper", num(1), key("k")));
  ASSERT_TRUE(cmd) << cmd.error();
  EXPECT_EQ(cmd->kind(), PushKind::Cmd);
  // A fatal assertion, because the next lines dereference the pointer.
  ASSERT_NE(cmd->call(), nullptr);
  EXPECT_EQ(cmd->call()->name, "upper");
  ASSERT_EQ(cmd->call()->args.size(), 2u);
  // key("k") becomes an expression argument, not a literal; finding it at index 1 shows that the
  // number before it kept its place.
  EXPECT_EQ(cmd->call()->args[1].kind(), nilvo::CommandArgKind::Expression);

  auto agg = nilvo::build_aggregate_stage(call("env:tool", text("x")));
  ASSERT_TRUE(agg) << agg.error();
  EXPECT_EQ(agg->kind(), PushKind::Agg);
  ASSERT_NE(agg->call(), nullptr);
  EXPECT_EQ(agg->call()->name, "env:tool");
  ASSERT_EQ(agg->call()->args.size(), 1u);
}

// These texts carry no "parse error: " prefix. An answer here does not by itself mean that
// build_command_stage refuses the name: 'rec' and 'record' calls get through to the field checks
// there, as FieldNamePairs shows.
TEST(Stages, RetiredCommandMessages) {
  EXPECT_EQ(nilvo::retired_command_message("chars"), "'chars' is retired: write 'cc'");
  EXPECT_EQ(nilvo::retired_command_message("record"), "'record(\u2026)' is retired: the record is '%(\u2026)'");
  EXPECT_EQ(nilvo::retired_command_message("rec"), "'rec(\u2026)' is retired: the record is '%(\u2026)'");
  EXPECT_EQ(nilvo::retired_command_message("cc"), std::nullopt);
  EXPECT_EQ(nilvo::retired_command_message("Chars"), std::nullopt);
}

// ---------------------------------------------------------------- keyed after group

TEST(KeyedAfterGroup, AKeyedCommandOnThePlainPipeNeedsAnEarlierGroup) {
  {
    Query q;
    q.pipeline.push_back(cmd_stage(call("top", num(3), key("k"))));
    EXPECT_EQ(keyed_check(q), ranks_top);
    auto checked = nilvo::check_keyed_after_group(q);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, QueryErrorKind::Parse);
  }
  {
    // Once a group has been seen it stays in force: 'upper' in between does not end it, and both
    // 'top' and the later 'sort_by' pass.
    Query q;
    q.pipeline.push_back(agg_stage(call("group", key("g"))));
    q.pipeline.push_back(cmd_stage(call("upper")));
    q.pipeline.push_back(cmd_stage(call("top", num(3), key("k"))));
    q.pipeline.push_back(cmd_stage(call("sort_by", key("k"))));
    EXPECT_EQ(keyed_check(q), "");
  }
  {
    Query q;
    // 'window' on the aggregate pipe opens groups for this rule just as 'group' does.
    q.pipeline.push_back(agg_stage(call("window", num(3))));
    q.pipeline.push_back(cmd_stage(call("bottom", num(1), key("k"))));
    EXPECT_EQ(keyed_check(q), "");
  }
  {
    // The group must stand before; another aggregate does not count, nor a plain "group".
    Query q;
    // The check stops at the second stage. The '@| count' before it opens no group, and the '@|
    // group' after it comes too late. 'group' is itself a keyed command, so it is the name
    // reported.
    q.pipeline.push_back(agg_stage(call("count")));
    q.pipeline.push_back(cmd_stage(call("group", key("g"))));
    q.pipeline.push_back(agg_stage(call("group", key("g"))));
    EXPECT_EQ(keyed_check(q),
              "parse error: 'group' ranks a context: write '@| group(\u2026)' (on the plain pipe it works per group, "
              "after '@| group')");
  }
  {
    // sort is no keyed aggregate; an environment command named like one is not in the table.
    Query q;
    // The closing 'top' stands on the aggregate pipe, where a keyed command needs no earlier
    // group.
    q.pipeline.push_back(cmd_stage(call("sort")));
    q.pipeline.push_back(cmd_stage(call("env:top")));
    q.pipeline.push_back(agg_stage(call("top", num(3), key("k"))));
    EXPECT_EQ(keyed_check(q), "");
  }
}

// The outer pipeline is valid by itself, so the refusal must come from the joined query, which
// starts with no group seen although its parent has one.
TEST(KeyedAfterGroup, AJoinedQueryDoesNotInheritTheFlag) {
  Query q;
  q.pipeline.push_back(agg_stage(call("group", key("g"))));
  q.pipeline.push_back(cmd_stage(call("max_by", key("k"))));
  Query joined;
  joined.pipeline.push_back(cmd_stage(call("top", num(3), key("k"))));
  q.correlations.push_back(std::move(joined));
  EXPECT_EQ(keyed_check(q), ranks_top);

  // Each joined query keeps its own flag; the first failure in written order wins.
  Query r;
  // Of the three joined queries the first passes thanks to its own group, and the other two fail.
  // The message must name 'min_by' from the second, not 'unique_by' from the third.
  Query grouped;
  grouped.pipeline.push_back(agg_stage(call("group", key("g"))));
  grouped.pipeline.push_back(cmd_stage(call("top", num(3), key("k"))));
  Query first_bad;
  first_bad.pipeline.push_back(cmd_stage(call("min_by", key("k"))));
  Query second_bad;
  second_bad.pipeline.push_back(cmd_stage(call("unique_by", key("k"))));
  r.correlations.push_back(std::move(grouped));
  r.correlations.push_back(std::move(first_bad));
  r.correlations.push_back(std::move(second_bad));
  auto checked = nilvo::check_keyed_after_group(r);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message,
            "'min_by' ranks a context: write '@| min_by(\u2026)' (on the plain pipe it works per group, after '@| "
            "group')");

  // The parent's failure comes before its joined queries'.
  Query s;
  // Parent and child both fail here, with different commands, so the name in the message tells
  // which was checked first.
  s.pipeline.push_back(cmd_stage(call("bottom", num(1), key("k"))));
  Query t;
  t.pipeline.push_back(cmd_stage(call("top", num(1), key("k"))));
  s.correlations.push_back(std::move(t));
  auto parent_first = nilvo::check_keyed_after_group(s);
  ASSERT_FALSE(parent_first);
  // Nine characters cover the quoted name and the space after it: 'bottom' is six letters, plus
  // two quotes and one space.
  EXPECT_EQ(parent_first.error().message.substr(0, 9), "'bottom' ");
}

// Each query holds exactly one joined query, 20000 levels down, and the faulty stage sits in the
// deepest. The check has to visit the whole chain to find it, so one stack frame per level would
// show up as a crash.
TEST(KeyedAfterGroup, DeepChainsOfJoinedQueriesNeedNoStack) {
  Query root;
  Query* tip = &root;
  for (int i = 0; i < 20000; ++i) {
    tip->correlations.emplace_back();
    // The pointer stays valid in the next round: that round grows the new tip's own vector, not
    // the one the tip lives in.
    tip = &tip->correlations.back();
  }
  tip->pipeline.push_back(cmd_stage(call("top", num(3), key("k"))));
  EXPECT_EQ(keyed_check(root), ranks_top);
  // Take the chain down from the top so its destruction does not recurse either.
  std::vector<Query> parts;
  // From here on root is an empty shell, so the check has to come before this.
  parts.push_back(std::move(root));
  while (!parts.back().correlations.empty()) {
    // The child is moved to a local before clear(), which then destroys just its emptied remains.
    // push_back may reallocate parts, hence back() is fetched afresh each time instead of being
    // kept as a reference.
    Query next = std::move(parts.back().correlations.back());
    parts.back().correlations.clear();
    parts.push_back(std::move(next));
  }
  while (!parts.empty()) parts.pop_back();
}

// ---------------------------------------------------------------- counted arguments

struct ShapeCase {
  // Printed on a mismatch and never parsed. It may be loose shorthand: "sort(a; b; c)" stands for
  // a call with de, atergo and x.
  std::string label;
  // Move-only through its arguments, which makes the whole row move-only.
  Call call;
  std::string expected;  // "" when the call passes
};

// Rows for commands whose arguments are checked by number, order and type on the aggregate pipe. A
// text used by several rows gets a name; the others are written in place.
std::vector<ShapeCase> counted_cases() {
  const std::string window =
      "parse error: window takes an offset range or a count, then an optional partition key: window(-2..0), "
      "window(3, ::group)";
  const std::string shift =
      "parse error: shift takes an integer distance, then an optional partition key: shift(1), shift(1, ::group)";
  const std::string zscore =
      "parse error: zscore takes the word sample and/or a partition key: zscore, zscore(sample), zscore($.w), "
      "zscore(sample; $.w)";
  const std::string outline =
      "parse error: outline takes a level and a text, then an optional numbering style: outline(:::depth; "
      "::lemma), outline(:::depth; ::lemma; \"1.\")";
  const std::string timeline =
      "parse error: timeline takes the time expression, an optional anchor, and the optional word forward: "
      "timeline($_), timeline($_; $.d), timeline($_; $.d; forward)";
  const std::string frequencies =
      "parse error: frequencies takes nothing, how many to keep, or a rank range: frequencies(10), "
      "frequencies(11..20), frequencies(-10)";
  const std::string skipgrams = "parse error: skipgrams takes the window size and the skips allowed: skipgrams(2; 1)";
  std::vector<ShapeCase> v;
  // Rows are pushed one by one because a braced initializer list would have to copy them, and a
  // Call cannot be copied.
  auto add = [&](std::string label, Call c, std::string expected) {
    v.push_back({std::move(label), std::move(c), std::move(expected)});
  };
  // A reversed range has the right shape but no rows in it, so it gets a message of its own,
  // quoting the ends, instead of the general usage text.
  add("window(3..1)", call("window", span(3, 1)), "parse error: window(3..1) is empty: the range needs start <= end");
  // The range is judged before the rest: the extra third argument would earn the usage text, yet
  // the empty range is what gets reported.
  add("window(-1..-3; ::g; 5)", call("window", span(-1, -3), key("g"), num(5)),
      "parse error: window(-1..-3) is empty: the range needs start <= end");
  add("window(1..3)", call("window", span(1, 3)), "");
  // Start equal to end is a range of one and passes. A range open at either end has nothing to
  // compare and passes too.
  add("window(2..2)", call("window", span(2, 2)), "");
  add("window(-2..0)", call("window", span(-2, 0)), "");
  add("window(..3)", call("window", span(std::nullopt, 3)), "");
  add("window(3..)", call("window", span(3, std::nullopt)), "");
  add("window(3; ::g)", call("window", num(3), key("g")), "");
  // As a count zero is refused, although 0 is fine as the end of a range, as in -2..0.
  add("window(0)", call("window", num(0)), window);
  add("window()", call("window"), window);
  add("window(3; 4)", call("window", num(3), num(4)), window);
  add("window(::g)", call("window", key("g")), window);
  // The distance is signed, so -1 is as good as 1.
  add("shift(-1)", call("shift", num(-1)), "");
  add("shift(1; ::g)", call("shift", num(1), key("g")), "");
  add("shift(a)", call("shift", text("a")), shift);
  add("shift()", call("shift"), shift);
  add("shift(1; 2)", call("shift", num(1), num(2)), shift);
  add("ngrams(2)", call("ngrams", num(2)), "");
  add("ngrams(0)", call("ngrams", num(0)), "parse error: ngrams takes the size of the window: ngrams(2)");
  add("ngrams()", call("ngrams"), "parse error: ngrams takes the size of the window: ngrams(2)");
  add("number", call("number"), "");
  // The level must be an expression; the plain number 3 in the next row is refused.
  add("number(:::depth)", call("number", expr(core("depth"))), "");
  add("number(3)", call("number", num(3)),
      "parse error: number takes an optional level expression: number, number(:::depth)");
  add("zscore", call("zscore"), "");
  add("zscore(sample)", call("zscore", text("sample")), "");
  add("zscore($.w)", call("zscore", key("w")), "");
  add("zscore(sample; $.w)", call("zscore", text("sample"), key("w")), "");
  // Order matters: the word comes before the key. 'sample' is the one word these rows accept, and
  // a second key is one argument too many.
  add("zscore($.w; sample)", call("zscore", key("w"), text("sample")), zscore);
  add("zscore(population)", call("zscore", text("population")), zscore);
  add("zscore(sample; $.w; $.v)", call("zscore", text("sample"), key("w"), key("v")), zscore);
  add("pairs", call("pairs"), "");
  // The command takes no argument even when the number repeats its own size, as with triples(3)
  // and bigrams(2). The text points to the general command instead.
  add("pairs(2)", call("pairs", num(2)),
      "parse error: 'pairs' takes no arguments; a subset of another size is combinations(n)");
  add("triples(3)", call("triples", num(3)),
      "parse error: 'triples' takes no arguments; a subset of another size is combinations(n)");
  add("bigrams(2)", call("bigrams", num(2)),
      "parse error: 'bigrams' takes no arguments; a window of another size is ngrams(n)");
  add("outline", call("outline"), "");
  add("outline(a; b)", call("outline", key("a"), key("b")), "");
  add("outline(a; b; 1.)", call("outline", key("a"), key("b"), text("1.")), "");
  add("outline(a)", call("outline", key("a")), outline);
  // The style is checked by its content: "1." passes in the same position where "a." does not.
  add("outline(a; b; a.)", call("outline", key("a"), key("b"), text("a.")), outline);
  // Text in second place is not promoted to a style. Two expressions have to come first.
  add("outline(a; 1.)", call("outline", key("a"), text("1.")), outline);
  add("timeline", call("timeline"), "");
  // The word does not use up a position: it may stand alone, or after one or two expressions.
  // Three expressions are refused with or without it.
  add("timeline(forward)", call("timeline", text("forward")), "");
  add("timeline(a; b; forward)", call("timeline", key("a"), key("b"), text("forward")), "");
  add("timeline(a; b; c; forward)", call("timeline", key("a"), key("b"), key("c"), text("forward")), timeline);
  add("timeline(a; b; c)", call("timeline", key("a"), key("b"), key("c")), timeline);
  add("timeline(1..2)", call("timeline", span(1, 2)), timeline);
  add("skipgrams(2; 1)", call("skipgrams", num(2), num(1)), "");
  // The two numbers have different lower bounds: the size must be at least 1, while 0 skips are
  // allowed and -1 is not.
  add("skipgrams(2; 0)", call("skipgrams", num(2), num(0)), "");
  add("skipgrams(0; 1)", call("skipgrams", num(0), num(1)), skipgrams);
  add("skipgrams(2; -1)", call("skipgrams", num(2), num(-1)), skipgrams);
  add("skipgrams(2)", call("skipgrams", num(2)), skipgrams);
  add("frequencies", call("frequencies"), "");
  // A negative count is accepted here, unlike zero, and a range goes in as one span; two separate
  // numbers are not read as a range.
  add("frequencies(-10)", call("frequencies", num(-10)), "");
  add("frequencies(11..20)", call("frequencies", span(11, 20)), "");
  add("frequencies(0)", call("frequencies", num(0)), frequencies);
  add("frequencies(10; 20)", call("frequencies", num(10), num(20)), frequencies);
  add("combinations(2)", call("combinations", num(2)), "");
  add("combinations(0)", call("combinations", num(0)),
      "parse error: combinations takes the size of the subset: combinations(2)");
  add("csv(year; title)", call("csv", text("year"), text("title")), "");
  // The delimiter option may stand beside column names. Another option, such as 'quote' below, is
  // refused with the column-name text.
  add("csv(delimiter)", call("csv", option("delimiter", Value::text(";")), text("year")), "");
  // Columns are given as plain text; an expression such as ::x is not taken as a column name.
  add("pretty(::x)", call("pretty", key("x")), "parse error: pretty takes column names: pretty, pretty(year; title)");
  add("table(3)", call("table", num(3)), "parse error: table takes column names: table, table(year; title)");
  add("csv(other option)", call("csv", option("quote", Value::text("'"))),
      "parse error: csv takes column names: csv, csv(year; title)");
  return v;
}

TEST(CountedArguments, ShapesOnTheAggregationPipe) {
  // The reference is non-const so that the call can be moved out. The label and the expected text
  // are separate members and stay readable afterwards.
  for (ShapeCase& c : counted_cases()) {
    EXPECT_EQ(on_aggregate_pipe(std::move(c.call)), c.expected) << c.label;
  }
}

// The plain pipe builds all three calls, including ngrams(0), which the aggregate pipe refuses.
// The last line sends the same csv call down the other pipe as a contrast.
TEST(CountedArguments, DoNotRunOnThePlainPipe) {
  EXPECT_EQ(on_pipe(call("csv", key("x"))), "");
  EXPECT_EQ(on_pipe(call("number", num(3))), "");
  EXPECT_EQ(on_pipe(call("ngrams", num(0))), "");
  EXPECT_EQ(on_aggregate_pipe(call("csv", key("x"))), "parse error: csv takes column names: csv, csv(year; title)");
}

// ---------------------------------------------------------------- key lists

std::vector<ShapeCase> key_list_cases() {
  // Two texts for one command: the first argument is judged before the keys. top(::k) is told to
  // put a count first, while top(3) is told that keys are needed.
  const std::string top_first =
      "parse error: top takes a count or a rank range first: top(3; ::key), top(11..20; ::key), top(-10; ::key)";
  const std::string top_keys = "parse error: top needs value-expression keys, e.g. top(::age)";
  const std::string sort_shape =
      "parse error: sort takes a locale identifier, the word atergo, or both with the locale first: sort, "
      "sort(ru-RU), sort(atergo), sort(ru-RU; atergo); keyed sorting is sort_by";
  std::vector<ShapeCase> v;
  auto add = [&](std::string label, Call c, std::string expected) {
    v.push_back({std::move(label), std::move(c), std::move(expected)});
  };
  add("top(3; ::k)", call("top", num(3), key("k")), "");
  add("top(-10; ::k; ::j)", call("top", num(-10), key("k"), key("j")), "");
  add("top(11..20; ::k)", call("top", span(11, 20), key("k")), "");
  add("top(3)", call("top", num(3)), top_keys);
  add("top(3; x)", call("top", num(3), text("x")), top_keys);
  // Everything after the first argument must be a key, so a good key in second place does not
  // excuse the 4 in third.
  add("top(3; ::k; 4)", call("top", num(3), key("k"), num(4)), top_keys);
  add("top(::k)", call("top", key("k")), top_first);
  add("top()", call("top"), top_first);
  add("top(three; ::k)", call("top", text("three"), key("k")), top_first);
  add("bottom(::k; 3)", call("bottom", key("k"), num(3)),
      "parse error: bottom takes a count or a rank range first: bottom(3; ::key), bottom(11..20; ::key), "
      "bottom(-10; ::key)");
  add("sort_by(::a; ::b)", call("sort_by", key("a"), key("b")), "");
  add("sort_by()", call("sort_by"), "parse error: sort_by needs value-expression keys, e.g. sort_by(::age)");
  // max_by has no count, so a number is simply an argument that is not a key.
  add("max_by(::a; 3)", call("max_by", key("a"), num(3)),
      "parse error: max_by needs value-expression keys, e.g. max_by(::age)");
  add("sort", call("sort"), "");
  add("sort(atergo)", call("sort", text("atergo")), "");
  add("sort(de-DE)", call("sort", text("de-DE")), "");
  add("sort(ru-RU; atergo)", call("sort", text("ru-RU"), text("atergo")), "");
  // With two arguments the locale comes first and 'atergo' second. The next row shows that
  // 'atergo' does not pass as a locale either.
  add("sort(atergo; de-DE)", call("sort", text("atergo"), text("de-DE")), sort_shape);
  add("sort(atergo; atergo)", call("sort", text("atergo"), text("atergo")), sort_shape);
  add("sort(::k)", call("sort", key("k")), sort_shape);
  add("sort(de-DE; ::k)", call("sort", text("de-DE"), key("k")), sort_shape);
  add("sort(a; b; c)", call("sort", text("de"), text("atergo"), text("x")), sort_shape);
  // The shape is right here, a single word, so the complaint is about the identifier itself. The
  // usage text is kept for a wrong number, order or type of arguments.
  add("sort(1x)", call("sort", text("1x")),
      "parse error: sort: '1x' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
  add("sort(ru--RU; atergo)", call("sort", text("ru--RU"), text("atergo")),
      "parse error: sort: 'ru--RU' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
  // A number literal is judged by its text, '12', and so fails as a locale rather than as a shape.
  add("sort(12)", call("sort", num(12)),
      "parse error: sort: '12' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)");
  return v;
}

TEST(KeyListArguments, ShapesOnBothPipes) {
  for (ShapeCase& c : key_list_cases()) {
    // The copy must be complete before the first pipe runs, because that run moves the original
    // call away.
    Call copy;
    copy.name = c.call.name;
    // A second, equal call for the other pipe: arguments are move-only.
    for (const nilvo::CommandArg& arg : c.call.args) {
      // The copying below handles literals, spans and keys. An argument of another kind would end
      // in the last branch, where std::get throws, so a row that uses one needs a branch of its
      // own.
      ASSERT_NE(arg.kind(), nilvo::CommandArgKind::Pairs);
      if (const auto* l = std::get_if<nilvo::LiteralArg>(&arg.node)) {
        copy.args.push_back(lit(l->value));
      } else if (const auto* s = std::get_if<nilvo::SpanArg>(&arg.node)) {
        copy.args.push_back(span(s->from, s->to));
      } else {
        // Relies on the path having a projection with a key, as the ones made by key() in these
        // rows do; neither is tested before the dereference.
        const auto& path = std::get<nilvo::ExprPath>(std::get<nilvo::ExpressionArg>(arg.node).expr.node);
        copy.args.push_back(key(*path.branch.projection->key));
      }
    }
    EXPECT_EQ(on_aggregate_pipe(std::move(c.call)), c.expected) << "@| " << c.label;
    EXPECT_EQ(on_pipe(std::move(copy)), c.expected) << "| " << c.label;
  }
}

// ---------------------------------------------------------------- field names

TEST(FieldNamePairs, GroupKeysAndRecordFieldsNeedDistinctNames) {
  // Used for each value that brings no name along: a number, a span, a bare '::', a path without
  // projection, or an option.
  const std::string group_name =
      "parse error: a group field needs a name: give a computed value a key, e.g. %(total = ::price * ::qty)";
  std::vector<ShapeCase> v;
  auto add = [&](std::string label, Call c, std::string expected) {
    v.push_back({std::move(label), std::move(c), std::move(expected)});
  };
  // A key such as ::a names its field after itself, so giving it twice collides.
  add("group(::a; ::a)", call("group", key("a"), key("a")),
      "parse error: group names the field 'a' twice \u2014 name one explicitly: other-a = \u2026");
  add("group(::a; ::b)", call("group", key("a"), key("b")), "");
  add("group()", call("group"), "parse error: group needs at least one key, e.g. group(::name)");
  // Text followed by another argument is a name with its value, so x = 22 is one field. Text in
  // last place has no value left and is refused as trailing.
  add("group(x = 22)", call("group", text("x"), num(22)), "");
  add("group(x)", call("group", key("a"), text("x")), "parse error: group has a trailing field name with no value");
  // The named value is not examined, so a nameless one is fine there.
  add("group(a = 3; ::a)", call("group", text("a"), num(3), key("a")),
      "parse error: group names the field 'a' twice \u2014 name one explicitly: other-a = \u2026");
  // An explicit name replaces the implied one: a = ::b claims 'a' and not 'b', which leaves 'b'
  // free for the next pair.
  add("group(a = ::b; b = 1)", call("group", text("a"), key("b"), text("b"), num(1)), "");
  add("group(3)", call("group", num(3)), group_name);
  add("group(1..2)", call("group", span(1, 2)), group_name);
  add("group(::)", call("group", expr(path_with(nilvo::Projection{}))), group_name);
  add("group(path without projection)", call("group", expr(path_with(std::nullopt))), group_name);
  add("group(option)", call("group", key("a"), option("delimiter", Value::text(";"))), group_name);
  add("group(-i)", call("group", segment_option("-i")), group_name);
  // The literals in the list count as field names, the integer 1 as the text '1'. The first row
  // therefore collides with ::a and the next with ::1.
  add("group(@(a; 1) = v; ::a)",
      call("group", pairs(name_list({Value::text("a"), Value::integer(1)}), property("v")), key("a")),
      "parse error: group names the field 'a' twice \u2014 name one explicitly: other-a = \u2026");
  add("group(@(a; 1) = v; ::1)",
      call("group", pairs(name_list({Value::text("a"), Value::integer(1)}), property("v")), key("1")),
      "parse error: group names the field '1' twice \u2014 name one explicitly: other-1 = \u2026");
  // The name side is an expression here, not a literal, so it adds nothing to the names being
  // compared and the later ::x passes.
  add("group(::x = v; ::x)", call("group", pairs(property("x"), property("v")), key("x")), "");
  EXPECT_EQ(on_aggregate_pipe(call("group", key("a"), key("a"))),
            "parse error: group names the field 'a' twice \u2014 name one explicitly: other-a = \u2026");
  for (ShapeCase& c : v) {
    EXPECT_EQ(on_aggregate_pipe(std::move(c.call)), c.expected) << c.label;
  }

  // The record literal arrives as a "rec" call on the plain pipe.
  EXPECT_EQ(on_pipe(call("rec", text("a"), num(1), text("b"), num(2))), "");
  // The message says 'record' although the call is named 'rec'.
  EXPECT_EQ(on_pipe(call("rec", text("a"), num(1), text("a"), num(2))),
            "parse error: record names the field 'a' twice \u2014 name one explicitly: other-a = \u2026");
  EXPECT_EQ(on_pipe(call("record")), "parse error: record needs at least one field, e.g. record(::name)");
  EXPECT_EQ(on_pipe(call("rec", num(1))),
            "parse error: a record field needs a name: give a computed value a key, e.g. %(total = ::price * ::qty)");
}

// Names are compared exactly, so 'a' and 'A' live side by side.
TEST(FieldNamePairs, AddFieldNameAppendsOrRefuses) {
  std::vector<std::string> names;
  ASSERT_TRUE(nilvo::add_field_name("record", names, "a"));
  ASSERT_TRUE(nilvo::add_field_name("record", names, "A"));
  ASSERT_TRUE(nilvo::add_field_name("record", names, ""));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "A", ""}));
  // The first argument only words the message: a name added for "record" still collides when the
  // caller says "group".
  auto twice = nilvo::add_field_name("group", names, "A");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind, QueryErrorKind::Parse);
  EXPECT_EQ(twice.error().at, std::nullopt);
  EXPECT_EQ(twice.error().message, "group names the field 'A' twice \u2014 name one explicitly: other-A = \u2026");
  EXPECT_EQ(names.size(), 3u);  // a refused name is not added
}

// ---------------------------------------------------------------- decode

TEST(CallArguments, DecodeTakesOneKnownScheme) {
  // 'dec' takes the same nine schemes as 'decode', and its refusals below are worded with the long
  // name.
  for (const char* scheme : {"base64", "base64url", "base32", "crockford32", "hex", "json", "yaml", "toml", "xml"}) {
    EXPECT_EQ(on_pipe(call("decode", text(scheme))), "") << scheme;
    EXPECT_EQ(on_pipe(call("dec", text(scheme))), "") << scheme;
  }
  const std::string one = "parse error: decode takes one scheme name, e.g. decode(base64)";
  EXPECT_EQ(on_pipe(call("decode", text("gzip"))),
            "parse error: decode: 'gzip' is not a decodable format (base64, base64url, base32, crockford32, hex, json, "
            "yaml, toml, xml)");
  EXPECT_EQ(on_pipe(call("dec", text("Base64"))),
            "parse error: decode: 'Base64' is not a decodable format (base64, base64url, base32, crockford32, hex, "
            "json, yaml, toml, xml)");
  // As with sort, a number literal is read by its text, so the complaint is about the scheme '64'
  // and not about the type.
  EXPECT_EQ(on_pipe(call("decode", num(64))),
            "parse error: decode: '64' is not a decodable format (base64, base64url, base32, crockford32, hex, json, "
            "yaml, toml, xml)");
  EXPECT_EQ(on_pipe(call("decode")), one);
  EXPECT_EQ(on_pipe(call("dec", key("x"))), one);
  // Both names are valid schemes, so the refusal here is about their number.
  EXPECT_EQ(on_pipe(call("decode", text("hex"), text("json"))), one);
  // The same check serves calls written inside expressions.
  EXPECT_FALSE(nilvo::check_call_arguments(call("decode", text("gzip"))));
  // The same text is fine for 'upper': the scheme list applies to the decoding commands alone.
  EXPECT_TRUE(nilvo::check_call_arguments(call("upper", text("gzip"))));
}

}  // namespace
