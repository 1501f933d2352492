// The pipeline run and the command dispatcher: stage numbering, the fused
// group and count, the route of every kind and command name, the shell
// permission, the jaccard operands, and the once-per-dispatch analyses.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Checks parsed stages in two steps: first as pure decisions, where route_stage names a handler
// and plan_pipeline pairs up stages, then by running them with dispatch_command or run_pipeline
// over small contexts. The running tests share a thread of state through the run frame.
// RunFrameScope opens it with the settings, the stage number lives in it, and take_frame_error
// reads the error out after the dispatch. A frame therefore has to be open before a stage runs.
// The sources record property reads and prefetches, so a test can also tell what a stage did not
// read.
TEST(StageRoutes, FollowTheKindAndTheCommandName) {
  constexpr ContextShape nodes{true};
  constexpr ContextShape values{false};
  struct Case {
    const char* text;
    ContextShape shape;
    const char* route;
  };
  // The pipe, the command name and the shape decide together. "#" is the one text here whose route
  // changes with the shape alone: table-reading over nodes, aggregate-per-capsa over values.
  // "transpose" stands beside it twice to show that its route does not move.
  const Case cases[] = {
      {"/a @| number", values, "context-outline"},
      {"/a @| outline", values, "context-outline"},
      {"/a | number", nodes, "builtin-per-capsa"},
      {"/a | csv", nodes, "builtin-per-capsa"},
      {"/a | #", nodes, "table-reading"},
      // Over values only (or nothing) "#" is the stage built-in, like transpose.
      {"/a | #", values, "aggregate-per-capsa"},
      {"/a | transpose", values, "aggregate-per-capsa"},
      {"/a | transpose", nodes, "aggregate-per-capsa"},
      {"/a | a:b", nodes, "environment-command"},
      // A prefix wins over the built-in the rest names.
      {"/a | p:sort", nodes, "environment-command"},
      {"/a @| p:sort", nodes, "environment-context"},
      {"/a | sh", nodes, "shell"},
      {"/a | json", nodes, "render-json"},
      {"/a | jsonl", nodes, "render-json"},
      {"/a | html", nodes, "render-document"},
      {"/a | default(1)", nodes, "default-command"},
      {"/a @| group(::k)", nodes, "keyed-commands"},
      {"/a @| corr(::x; ::y)", nodes, "context-measure"},
      {"/a | corr(::x; ::y)", nodes, "measure-per-capsa"},
      {"/a @| sort", nodes, "sort-commands"},
      {"/a @| jaccard(::x)", nodes, "jaccard"},
      {"/a @| count", nodes, "aggregate-command"},
      {"/a | count", nodes, "aggregate-per-capsa"},
      {"/a | upper", values, "builtin-per-capsa"},
      {"/a | [::x = 1]", nodes, "filter"},
      {"/a | .t(1)", nodes, "expr-push"},
      {"/a +| %(x = 1)", nodes, "append-list"},
      {"/a $| upper", nodes, "map"},
      {"/a @| sum", nodes, "aggregate-command"},
      {"/a | kappa(::x; ::y)", nodes, "measure-per-capsa"},
      {"/a | .x", nodes, "push"},
      {"/a | .%", nodes, "fields-push"},
      {"/a | .s(/x::name)", nodes, "subcontext"},
      {"/a | .r%(x = 1)", nodes, "record-push"},
      // A written record is the record command.
      {"/a | %(x = 1)", nodes, "record-command"},
      {"/a @| .s(1)", nodes, "agg-push"},
      {"/a @| %(b = 2)", nodes, "agg-record"},
      {"/a @| $.a", nodes, "agg-recall"},
      {"/a | /b", nodes, "nav"},
      // A value stage of one recall is the recall it holds.
      {"/a | $.", nodes, "recall"},
      {"/a | $.2", values, "recall"},
      {"/a | ::v", nodes, "expr-stream"},
  };
  for (const Case& c : cases) {
    Stages stages = stages_of(c.text);
    if (!stages.query || stages.query->pipeline.empty()) continue;
    EXPECT_EQ(route_name(route_stage(stages.at(0), c.shape)), c.route) << c.text;
  }
  // Routing looks at one stage at a time. The sort_by at index 1 becomes keyed-per-capsa because
  // of its own plain pipe, while group after "@|" in the table above is keyed-commands.
  Stages grouped = stages_of("/a @| group(::k) | sort_by(::x)");
  EXPECT_EQ(route_name(route_stage(grouped.at(1), nodes)), "keyed-per-capsa");
  // Names the parser keeps off the plain pipe still have their route.
  EXPECT_EQ(route_name(route_command(PushKind::Cmd, "group", nodes)), "keyed-per-capsa");
  // Both spellings lead to the route that a written "%(x = 1)" takes, so the three forms share one
  // handler.
  EXPECT_EQ(route_name(route_command(PushKind::Cmd, "record", nodes)), "record-command");
  EXPECT_EQ(route_name(route_command(PushKind::Cmd, "rec", nodes)), "record-command");
  // Routing does not refuse an unknown name. It falls to the general route of its pipe:
  // builtin-per-capsa for Cmd, aggregate-command for Agg.
  EXPECT_EQ(route_name(route_command(PushKind::Cmd, "no_such_command", values)), "builtin-per-capsa");
  EXPECT_EQ(route_name(route_command(PushKind::Agg, "no_such_command", values)), "aggregate-command");
  // A default-made shape counts as having no node capsa, so "#" goes the same way as over values.
  EXPECT_EQ(route_name(route_command(PushKind::Cmd, "#", ContextShape{})), "aggregate-per-capsa");
  // A colon at either end, or colons only, is no prefix.
  for (const char* name : {":a", "a:", "::"}) {
    // What is pinned here is that no environment is looked up for such a name; the route it gets
    // instead is left open.
    EXPECT_NE(route_name(route_command(PushKind::Cmd, name, nodes)), "environment-command") << name;
    EXPECT_NE(route_name(route_command(PushKind::Agg, name, nodes)), "environment-context") << name;
  }
}

TEST(StageRoutes, ContextShapeLooksForANodeCapsa) {
  EXPECT_FALSE(context_shape({}).has_node_capsa);
  EXPECT_FALSE(context_shape(value_capsae({1, 2})).has_node_capsa);
  // One capsa without a topic is enough to turn the flag, even behind a value capsa. The shape is
  // a fact about the whole context, not about its first capsa.
  std::vector<Capsa> mixed = value_capsae({1});
  mixed.push_back(new_capsa(3, std::nullopt));
  EXPECT_TRUE(context_shape(mixed).has_node_capsa);
}

TEST(PipelinePlan, FusesOnlyAGroupWithABareCount) {
  struct Case {
    const char* text;
    // The index is the stage's place in the parsed pipeline, not in the plan. A fused entry covers
    // two stages, so the next index jumps by two.
    std::vector<std::pair<std::size_t, bool>> calls;
  };
  // Fusion needs group, then directly a plain "| count" with no argument. In the second row stages
  // 0 and 1 become {0, true}, and the second count, at index 2, stays on its own. An argument, an
  // "@|" before count or a stage in between leaves separate entries.
  const Case cases[] = {
      {"/a @| group(::k) | count", {{0, true}}},
      {"/a @| group(::k) | count | count(::x)", {{0, true}, {2, false}}},
      {"/a @| group(::k) | count(::x)", {{0, false}, {1, false}}},
      {"/a @| group(::k) @| count", {{0, false}, {1, false}}},
      {"/a | upper @| group(::k) | count", {{0, false}, {1, true}}},
      {"/a @| group(::k) | count(1)", {{0, false}, {1, false}}},
      {"/a @| group(::k) | upper | count", {{0, false}, {1, false}, {2, false}}},
  };
  for (const Case& c : cases) {
    Stages stages = stages_of(c.text);
    std::vector<std::pair<std::size_t, bool>> calls;
    // Without the second argument the plan is the general one, in which a group may absorb a bare
    // count but not a count push.
    for (const PlannedStage& planned : plan_pipeline(stages.all())) calls.emplace_back(planned.index, planned.fused_count);
    EXPECT_EQ(calls, c.calls) << c.text;
  }
}

TEST(PipelinePlan, FusesAGroupWithACountPushOnlyOnTheFastPaths) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::size_t, bool>> calls;  // index, fused with a count push
  };
  // The push may be named or unnamed, but what it holds must be exactly a bare count. In the
  // second row the first push joins the group and the next one remains as index 2. In the "|
  // count" row the single entry shows that the ordinary fusion still took place: index 1 is gone
  // although the pair's flag, which reports count pushes, is false.
  const Case cases[] = {
      {"/a @| group(::k) | .n(count)", {{0, true}}},
      {"/a @| group(::k) | .(count) | .m(count)", {{0, true}, {2, false}}},
      {"/a @| group(::k) | .n(count(::x))", {{0, false}, {1, false}}},
      {"/a @| group(::k) | .n(count | upper)", {{0, false}, {1, false}}},
      {"/a @| group(::k) | .n(sum)", {{0, false}, {1, false}}},
      {"/a @| group(::k) | count", {{0, false}}},
      {"/a | .n(count)", {{0, false}}},
  };
  for (const Case& c : cases) {
    Stages stages = stages_of(c.text);
    std::vector<std::pair<std::size_t, bool>> calls;
    for (const PlannedStage& planned : plan_pipeline(stages.all(), true))
      calls.emplace_back(planned.index, planned.counted_push);
    EXPECT_EQ(calls, c.calls) << c.text;
    // The same texts planned with the flag off must carry no counted push, so a caller that lacks
    // the fast path is not handed a pair it cannot run.
    for (const PlannedStage& planned : plan_pipeline(stages.all(), false)) EXPECT_FALSE(planned.counted_push) << c.text;
  }
}

// The fixture owns the source, and env() hands out a plain pointer to it with the other three
// pointers null. GoogleTest builds a new fixture for each test, so reads recorded in
// property_calls by one test do not show up in another.
class Dispatch : public ::testing::Test {
 protected:
  Dispatch() { add_kinds_tree(source); }
  StageEnv env() { return StageEnv{&source, nullptr, nullptr, nullptr}; }
  ValueSource source;
};

TEST_F(Dispatch, TopLevelStagesAreNumberedFromTheBase) {
  Stages stages = stages_of("/a | .a(1) | .b(2) | .c(3)");
  struct Case {
    std::uint64_t base;
    bool top_level;
    std::vector<std::uint32_t> commands;
  };
  // A top-level stage gets base + index + 1: with base 4 the three pushes are 5, 6 and 7. When
  // top_level is false, neither base nor index is applied and the registers carry the number that
  // was already set.
  const Case cases[] = {{0, true, {1, 2, 3}}, {4, true, {5, 6, 7}}, {0, false, {9, 9, 9}}};
  for (const Case& c : cases) {
    RunFrameScope frame;
    // Base 8 and index 0 make the current number 9, a value that none of the numbered rows can
    // produce. A nested run that renumbered its stages would show 1, 2, 3 instead.
    set_stage_ordinal(8, 0);  // what a nested pipeline must leave alone
    std::vector<Capsa> result = run_pipeline(stages.all(), c.base, c.top_level, node_capsae({n1}), env());
    ASSERT_EQ(result.size(), 1u);
    std::vector<std::uint32_t> commands;
    // Registers stand in the order they were pushed, so this list reads as one number per stage.
    for (const Register& reg : result.front().registers) commands.push_back(reg.command);
    EXPECT_EQ(commands, c.commands) << c.base << " " << c.top_level;
    EXPECT_EQ(take_frame_error(), std::nullopt);
  }
}

TEST_F(Dispatch, AFusedCountTakesNoNumberOfItsOwn) {
  // The fused pair is stage 1; the push after it is still stage 3.
  Stages stages = stages_of("/a @| group(::k) | count | .c(3)");
  RunFrameScope frame;
  run_pipeline(stages.all(), 0, true, node_capsae({n1}), env());
  // The number follows the position in the pipeline, not the count of calls made; a counter of
  // calls would stand at 2 here. The test reads the frame rather than a register because n1 has no
  // k, so no capsa is left after the group to carry one.
  EXPECT_EQ(current_stage_ordinal(), 3u);
}

TEST_F(Dispatch, ASliceRunLaterGoesOnNumberingFromItsBase) {
  Stages stages = stages_of("/a | .a(1) | .b(2) | .c(3)");
  RunFrameScope frame;
  Context context = run_pipeline(stages.all().subspan(0, 2), 0, true, node_capsae({n1}), env());
  // The base has to equal the number of stages already run. Index 0 of this slice with base 2
  // gives 3; with base 0 the last register would be numbered 1 again.
  context = run_pipeline(stages.all().subspan(2), 2, true, std::move(context), env());
  ASSERT_EQ(context.size(), 1u);
  std::vector<std::uint32_t> commands;
  for (const Register& reg : context.front().registers) commands.push_back(reg.command);
  EXPECT_EQ(commands, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST_F(Dispatch, ShellNeedsPermission) {
  const std::string refusal = "the sh(...) command runs external commands; pass --allow-shell";
  Stages stages = stages_of("/a | sh(\"echo hi\") | .t(1)");
  struct Case {
    const char* what;
    RunSettings settings;
    std::vector<NodeId> nodes;
    bool allowed;
  };
  RunSettings plain;
  RunSettings allow;
  allow.allow_shell = true;
  RunSettings shell_environment;
  shell_environment.environments.push_back(EnvironmentEntry{"box", "shell:", true});
  RunSettings other_environment;
  other_environment.environments.push_back(EnvironmentEntry{"box", "dir:/", false});
  // The empty-context row shows that permission is checked before any capsa is looked at. Mounting
  // an environment is not enough in itself: the "dir:" entry with its flag off is refused like
  // plain settings, while the "shell:" entry opens sh without allow_shell.
  const Case cases[] = {
      {"no permission", plain, {n1, n2}, false},
      {"no permission, empty context", plain, {}, false},
      {"an environment without shell", other_environment, {n1}, false},
      {"--allow-shell", allow, {n1}, true},
      {"a shell environment", shell_environment, {n1}, true},
  };
  for (const Case& c : cases) {
    // The settings reach the dispatcher through the frame, not through an argument of
    // dispatch_command.
    RunFrameScope frame(c.settings);
    std::vector<Capsa> result = dispatch_command(stages.at(0), node_capsae(c.nodes), env());
    std::optional<std::string> error = take_frame_error();
    if (c.allowed) {
      EXPECT_EQ(error, std::nullopt) << c.what;
      // The size is asserted before front() is read, since front() on an empty vector is
      // undefined.
      ASSERT_EQ(result.size(), c.nodes.size()) << c.what;
      // echo ends its output with a newline, and the topic carries none.
      EXPECT_EQ(shown(*result.front().topic), "t:hi") << c.what;
    } else {
      // A refusal does two things: it records the error and empties the context. In the full run
      // below, ".t(1)" then has nothing to work on, and the refusal is still the error that comes
      // out.
      EXPECT_EQ(error, refusal) << c.what;
      EXPECT_TRUE(result.empty()) << c.what;
      // Later stages see no capsae.
      result = run_pipeline(stages.all(), 0, true, node_capsae(c.nodes), env());
      EXPECT_TRUE(result.empty()) << c.what;
      EXPECT_EQ(take_frame_error(), refusal) << c.what;
    }
  }
}

TEST_F(Dispatch, ASelectByConditionFiltersAndAnAggPushNeedsCapsae) {
  // The parser keeps conditions off "@| […]"; the stage is built by hand.
  Stages filter = stages_of("/a | [$ord > 2]");
  ASSERT_EQ(filter.at(0).kind(), PushKind::Filter);
  // The predicate is cloned out of a parsed "| [...]" stage, so the filter keeps its own copy and
  // the select owns another.
  const Push select{SelectStage{StepFilter{StepFilterExpr{std::get<FilterStage>(filter.at(0).node).predicate.clone()}}}};
  RunFrameScope frame;
  std::vector<Capsa> kept = dispatch_command(select, value_capsae({1, 2, 3, 4, 5}), env());
  EXPECT_EQ(take_frame_error(), std::nullopt);
  Strings topics;
  for (const Capsa& capsa : kept) topics.push_back(shown(*capsa.topic));
  // $ord counts from 1 over the incoming context, so "> 2" keeps the third to fifth values. Topics
  // and positions are the same numbers here.
  EXPECT_EQ(topics, (Strings{"i:3", "i:4", "i:5"}));

  // Over nothing the stage is done: no error, and its operand is not read.
  Stages agg_push = stages_of("/a @| .s(/a/n1::v)");
  ASSERT_EQ(agg_push.at(0).kind(), PushKind::AggPush);
  // The empty property_calls below is the real check: n1::v would be recorded if the operand were
  // evaluated before the context was found to be empty.
  EXPECT_TRUE(dispatch_command(agg_push.at(0), {}, env()).empty());
  EXPECT_EQ(take_frame_error(), std::nullopt);
  EXPECT_TRUE(source.property_calls.empty());
}

TEST_F(Dispatch, APositionalSelectKeepsItsWindowOfTheWholeContext) {
  using Part = std::variant<StepFilterExpr, StepFilterIndex, StepFilterRange>;
  struct Case {
    const char* what;
    StepFilter part;
    Strings kept;
  };
  auto index = [](std::int64_t n) { return StepFilter{Part{StepFilterIndex{n}}}; };
  auto range = [](std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
    return StepFilter{Part{StepFilterRange{from, to}}};
  };
  // Positions count from 1, and a negative one counts back from the end: over five capsae -1 is
  // the fifth, -5 the first, and -6 falls outside. Both ends of a range are included, so [2..4]
  // keeps three and [-2..] starts at the fourth. Zero names no capsa, and a range whose start lies
  // after its end is empty.
  const Case cases[] = {
      {"[2]", index(2), {"i:2"}},
      {"[-1]", index(-1), {"i:5"}},
      {"[-5]", index(-5), {"i:1"}},
      {"[-6]", index(-6), {}},
      {"[6]", index(6), {}},
      {"[0]", index(0), {}},
      {"[2..4]", range(2, 4), {"i:2", "i:3", "i:4"}},
      {"[-2..]", range(-2, std::nullopt), {"i:4", "i:5"}},
      {"[4..2]", range(4, 2), {}},
      {"[..0]", range(std::nullopt, 0), {}},
  };
  for (const Case& c : cases) {
    RunFrameScope frame;
    // The stage gets a clone, which leaves the const table row whole.
    const Push select{SelectStage{c.part.clone()}};
    Strings topics;
    for (const Capsa& capsa : dispatch_command(select, value_capsae({1, 2, 3, 4, 5}), env()))
      topics.push_back(shown(*capsa.topic));
    EXPECT_EQ(topics, c.kept) << c.what;
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.what;  // an empty window is no error
  }
}

// The arguments of the rewritten call, shown: "e" for an expression left as it was.
Strings shown_args(const Call& call) {
  Strings out;
  for (const CommandArg& arg : call.args) {
    // An argument of another kind appears as "other", so it fails the comparison instead of
    // dropping out of the list.
    if (const auto* literal = std::get_if<LiteralArg>(&arg.node))
      out.push_back(shown(literal->value));
    else if (std::holds_alternative<ExpressionArg>(arg.node))
      out.push_back("e");
    else
      out.push_back("other");
  }
  return out;
}

TEST_F(Dispatch, JaccardEvaluatesItsOperandsOnceAtTheFirstCapsa) {
  struct Case {
    const char* text;
    std::vector<Capsa> context;
    Strings args;
  };
  std::vector<Case> cases;
  // With no capsa there is no scope to evaluate in, so the expression stays as written and no
  // error is recorded.
  cases.push_back({"/a @| jaccard($_)", {}, {"e"}});
  // $_ is the topic of the first capsa, 7; the 8 behind it plays no part.
  cases.push_back({"/a @| jaccard($_)", value_capsae({7, 8}), {"i:7"}});
  cases.push_back({"/a @| jaccard(/a/*::w)", value_capsae({7}), {"[i:5 i:6 i:7]"}});
  // A path that matches nothing becomes an empty list, not null, and is not an error.
  cases.push_back({"/a @| jaccard(/a/none::w)", value_capsae({7}), {"[]"}});
  // First means first in the context: n3 leads here, so ::v gives its 3 rather than n1's value.
  // Arguments are rewritten one by one and keep their places.
  cases.push_back({"/a @| jaccard(::v; 2)", node_capsae({n3, n1}), {"i:3", "i:2"}});
  for (Case& c : cases) {
    RunFrameScope frame;
    Stages stages = stages_of(c.text);
    Call call = jaccard_operands(*stages.at(0).call(), c.context, env());
    EXPECT_EQ(call.name, "jaccard") << c.text;
    EXPECT_EQ(shown_args(call), c.args) << c.text;
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.text;
  }
}

TEST(Prefetch, OneCallPerDispatchBeforeTheBody) {
  PrefetchSource source;
  source.add(4, 0, "x").add(5, 0, "x").add(6, 0, "x");
  for (NodeId node : {4, 5, 6}) source.set_property(node, "name", Value::text("n")).set_property(node, "id", Value::integer(node));
  const StageEnv env{&source, nullptr, nullptr, nullptr};

  // name is read by two fields and id by one. The hint lists a property once, in the order of
  // first use, hence name, id.
  Stages append = stages_of("/x +| %(a = ::name; b = ::name; c = ::id)");
  {
    RunFrameScope frame;
    dispatch_command(append.at(0), node_capsae({4, 5, 6}), env);
    ASSERT_EQ(source.prefetches.size(), 1u);
    EXPECT_EQ(source.prefetches[0].nodes, (std::vector<NodeId>{4, 5, 6}));
    EXPECT_EQ(source.prefetches[0].names, (Strings{"name", "id"}));
    // No property had been read when the hint arrived. A hint that came after the first read would
    // be of no use to a source that loads in bulk.
    EXPECT_EQ(source.prefetches[0].properties_before, 0);
    int read = 0;
    for (const auto& [name, count] : source.property_calls) read += count;
    EXPECT_GT(read, 0);  // the body did read them, after the hint

    source.prefetches.clear();
    // An empty context still produces the call, with the same names and no nodes, so a source has
    // to accept an empty node list.
    dispatch_command(append.at(0), {}, env);
    ASSERT_EQ(source.prefetches.size(), 1u);
    EXPECT_TRUE(source.prefetches[0].nodes.empty());
    EXPECT_EQ(source.prefetches[0].names, (Strings{"name", "id"}));
  }

  // Here ::name belongs to the nodes that /x finds, not to the capsae of the context, so there is
  // nothing to announce for 4 and 5.
  Stages subcontext = stages_of("/x | .s(/x::name)");
  ASSERT_EQ(subcontext.at(0).kind(), PushKind::Subcontext);
  source.prefetches.clear();
  {
    RunFrameScope frame;
    dispatch_command(subcontext.at(0), node_capsae({4, 5}), env);
  }
  EXPECT_TRUE(source.prefetches.empty());

  // A stage that reads no bare property makes no call.
  Stages plain = stages_of("/x | .t(1)");
  {
    RunFrameScope frame;
    dispatch_command(plain.at(0), node_capsae({4}), env);
  }
  EXPECT_TRUE(source.prefetches.empty());
}

TEST(Prefetch, AFusedGroupAndCountGoStraightToTheGroupsHandler) {
  // The fused pair is one call past the per-stage analyses: the group's keys
  // are not prefetched, the count is never dispatched and takes no number.
  // Unfused, each stage is dispatched and prefetches what it reads.
  PrefetchSource source;
  add_kinds_tree(source);
  const StageEnv env{&source, nullptr, nullptr, nullptr};
  using Prefetched = std::vector<std::tuple<std::vector<NodeId>, Strings, std::uint32_t>>;  // nodes, names, stage
  struct Case {
    const char* text;
    Prefetched prefetched;
    bool ends_empty = true;
  };
  // In the first row k is missing from the hints and the push still reports stage 3. In the
  // second, count(1) breaks the pair: group announces k as stage 1, count reads no property and so
  // adds no hint, and the push announces w over no nodes. In the last row the pair stands at
  // stages 2 and 3, which leaves just the hint of stage 1.
  const Case cases[] = {
      {"/a @| group(::k) | count | .t%(w = ::w)", {{{}, {"w"}, 3}}},
      {"/a @| group(::k) | count(1) | .t%(w = ::w)", {{{n1, n2}, {"k"}, 1}, {{}, {"w"}, 3}}},
      // No capsa has a k, so every group is empty; "@| count" answers even that, at the root.
      {"/a @| group(::k) @| count | .t%(w = ::w)", {{{n1, n2}, {"k"}, 1}, {{0}, {"w"}, 3}}, false},
      {"/a @| group(::k) | .t%(w = ::w) | count", {{{n1, n2}, {"k"}, 1}, {{}, {"w"}, 2}}},
      {"/a | .t%(w = ::w) @| group(::k) | count", {{{n1, n2}, {"w"}, 1}}},
  };
  for (const Case& c : cases) {
    // All rows share one source, so the calls of the row before have to be dropped first.
    source.prefetches.clear();
    RunFrameScope frame;
    Stages stages = stages_of(c.text);
    EXPECT_EQ(run_pipeline(stages.all(), 0, true, node_capsae({n1, n2}), env).empty(), c.ends_empty) << c.text;
    EXPECT_EQ(take_frame_error(), std::nullopt) << c.text;
    Prefetched prefetched;
    for (const PrefetchSource::Prefetch& call : source.prefetches)
      prefetched.emplace_back(call.nodes, call.names, call.ordinal);
    EXPECT_EQ(prefetched, c.prefetched) << c.text;
  }
}

TEST_F(Dispatch, PeersAreReadFromTheSnapshot) {
  Stages stages = stages_of("/a | .t(@*)");
  RunFrameScope frame;
  // Each capsa's topic is replaced by the list it pushes. Read from the live context, the second
  // capsa would find the first one's new list in place of 1.
  std::vector<Capsa> result = dispatch_command(stages.at(0), value_capsae({1, 2, 3}), env());
  EXPECT_EQ(take_frame_error(), std::nullopt);
  ASSERT_EQ(result.size(), 3u);
  for (const Capsa& capsa : result) {
    ASSERT_TRUE(capsa.topic.has_value());
    // Each capsa sees the context as it was before the stage, its own topic included.
    EXPECT_EQ(shown(*capsa.topic), "[i:1 i:2 i:3]");
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(shown(capsa.registers.back().value), "[i:1 i:2 i:3]");
  }
}

TEST(CapsaFrame, EvaluatesInPlaceNumberingAndCompacting) {
  std::vector<Capsa> context = value_capsae({10, 20, 30, 40});
  // The address of the buffer is kept to show later that the survivors were moved within it and
  // not copied to a new vector.
  const Capsa* storage = context.data();
  std::vector<std::int64_t> ordinals;
  map_capsae_in_place(context, StageEnv{}, [&](Capsa& capsa, const EvalEnv& eval) {
    // The scope reads the capsa where it stands, before it is changed.
    EXPECT_EQ(eval.scope->topic, &*capsa.topic);
    ordinals.push_back(*eval.scope->ordinal);
    // The decision is taken before the topic changes. Taken after the increment, 20 would already
    // be 21 and nothing would be dropped.
    const bool keep = capsa.topic->as_int() != 20;
    capsa.topic = Value::integer(capsa.topic->as_int() + 1);
    return keep;
  });
  // Ordinals are places in the incoming context. 30 is numbered 3 although it ends up in the
  // second slot, because dropping 20 does not renumber what follows.
  EXPECT_EQ(ordinals, (std::vector<std::int64_t>{1, 2, 3, 4}));
  ASSERT_EQ(context.size(), 3u);
  EXPECT_EQ(context.data(), storage);
  EXPECT_EQ(shown(*context[0].topic), "i:11");
  EXPECT_EQ(shown(*context[1].topic), "i:31");
  EXPECT_EQ(shown(*context[2].topic), "i:41");
}

}  // namespace
}  // namespace nilvo
