/*
 * Drives parse_query_for_source and then execute_query_on_source against a DriverSource, whose
 * counters show what was asked of the source before a run was refused or finished. Most tests go
 * through run_text, which joins the two calls and plugs in one_capsa_at_root as the evaluation, so
 * the result is known and the checks fall on the driver's own work: frames, pricing, budget,
 * source errors and notices. Each body runs in on_fresh_thread, and the frame counts take an empty
 * stack as their start.
 */
#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::DriverSource;
using nilvo::testing::exactly;
using nilvo::testing::on_fresh_thread;

// Asks the source for its root and stands one capsa there.
EvalResult one_capsa_at_root(const Query&, const Adapter& source, NodeId, JoinState&, const std::vector<Capsa>*) {
  // The root call below is also what makes DriverSource record its errors and notices, so a run
  // refused before the evaluation leaves root_calls at 0 and records nothing.
  EvalResult result;
  result.capsae.push_back(new_capsa(source.root(), std::nullopt));
  return result;
}

std::expected<RunOutcome, QueryError> run_text(const std::string& text, const DriverSource& source,
                                               const RunSettings& settings) {
  // A parse error is passed on unchanged, so a caller sees failures of both phases through one
  // result type.
  auto prepared = parse_query_for_source(text, {}, source, settings);
  if (!prepared) return std::unexpected(prepared.error());
  return execute_query_on_source(*prepared, source, settings, one_capsa_at_root);
}

TEST(Driver, ALexErrorLeavesTheFrameStackAsItWas) {
  on_fresh_thread([] {
    DriverSource source;
    // With this frame in place the expected depth is 1: a frame left behind by the failed parse
    // would make it 2, and one pop too many would make it 0.
    push_run_frame(RunSettings{});  // one frame of the caller's own
    auto prepared = parse_query_for_source("/a[\"open", {}, source, RunSettings{});
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error().kind, QueryErrorKind::Lex) << prepared.error().display();
    EXPECT_EQ(run_frame_stack().stack.size(), 1u);
    pop_run_frame();
    // A parse that succeeds leaves it alike.
    ASSERT_TRUE(parse_query_for_source("/a", {}, source, RunSettings{}).has_value());
    EXPECT_TRUE(run_frame_stack().stack.empty());
  });
}

TEST(Driver, PricesOnlyWithABudgetOrTheFlag) {
  on_fresh_thread([] {
    DriverSource source;
    // An estimate is ready to be given, so the zero calls below come from the settings and not
    // from a source that has nothing to say.
    source.estimate = exactly(3);
    auto plain = run_text("/a", source, RunSettings{});
    ASSERT_TRUE(plain.has_value()) << plain.error().display();
    EXPECT_FALSE(plain->plan.has_value());
    EXPECT_EQ(source.estimate_calls, 0);

    RunSettings asked;
    asked.price_without_budget = true;
    source.estimate = exactly(1'000'000);  // far beyond any cap: still never refused
    auto priced = run_text("/a", source, asked);
    ASSERT_TRUE(priced.has_value()) << priced.error().display();
    ASSERT_TRUE(priced->plan.has_value());
    EXPECT_EQ(source.estimate_calls, 1);
    // The query /a is one path of one step, which is why a single estimate call prices the whole
    // plan.
    ASSERT_EQ(priced->plan->paths.size(), 1u);
    ASSERT_EQ(priced->plan->paths[0].steps.size(), 1u);
    EXPECT_EQ(priced->plan->paths[0].steps[0].estimate, exactly(1'000'000));
  });
}

TEST(Driver, ABudgetRefusalComesBeforeAnythingIsRead) {
  on_fresh_thread([] {
    DriverSource source;
    source.estimate = exactly(3);
    RunSettings settings;
    // The source answers 3 nodes for the step, one more than the 2 allowed here.
    settings.budget = Budget{2, std::nullopt, std::nullopt, false};
    auto refused = run_text("/a", source, settings);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "refused: the plan estimates 3 nodes; the budget allows 2");
    EXPECT_EQ(source.root_calls, 0);

    // The environment check comes first.
    auto unmounted = run_text("/a @| x:run", source, settings);
    // The cap of 2 and the estimate of 3 still stand, so the Unsupported kind shows which of the
    // two checks speaks first.
    ASSERT_FALSE(unmounted.has_value());
    EXPECT_EQ(unmounted.error().kind, QueryErrorKind::Unsupported);
    EXPECT_EQ(unmounted.error().display(),
              "not yet supported: environment 'x' is not mounted; mount it from the command line "
              "('x=exec:DIR', 'x=shell:')");
    EXPECT_EQ(source.root_calls, 0);

    // Within the budget the run goes ahead and carries its plan.
    settings.budget->nodes = 3;
    // An estimate of 3 against a cap of 3 passes: the limit itself is still allowed.
    auto within = run_text("/a", source, settings);
    ASSERT_TRUE(within.has_value()) << within.error().display();
    EXPECT_TRUE(within->plan.has_value());
    EXPECT_GT(source.root_calls, 0);
  });
}

TEST(Driver, TheFirstSourceErrorRefusesTheRun) {
  on_fresh_thread([] {
    DriverSource source;
    // Both errors are recorded by the same root call, e1 first, and the refusal names e1 alone.
    source.errors = {"e1", "e2"};
    source.notices = {"n"};
    auto outcome = run_text("/a", source, RunSettings{});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, QueryErrorKind::Refused);
    EXPECT_EQ(outcome.error().display(), "refused: e1");
    // The error was taken; a later clean run does not see it.
    source.errors.clear();
    // Same thread and same source as before: if e2 had stayed behind, this run would be refused
    // too.
    EXPECT_TRUE(run_text("/a", source, RunSettings{}).has_value());
  });
}

TEST(Driver, NoticesComeOnceInByteOrderBesideTheRows) {
  on_fresh_thread([] {
    DriverSource source;
    source.notices = {"b", "a", "ab", "a"};
    auto outcome = run_text("/a", source, RunSettings{});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    // The repeated "a" collapses into one, and "a" sorts before "ab" because a prefix comes first
    // in byte order.
    EXPECT_EQ(outcome->notices, (std::vector<std::string>{"a", "ab", "b"}));
    ASSERT_TRUE(std::holds_alternative<NodeRows>(outcome->rows));
    // Node 7 is the default root_id of DriverSource, where one_capsa_at_root stands its capsa.
    EXPECT_EQ(std::get<NodeRows>(outcome->rows).nodes, (std::vector<NodeId>{7}));
  });
}

TEST(Driver, APreparedQueryRunsTwiceAlike) {
  on_fresh_thread([] {
    DriverSource source;
    source.notices = {"n"};
    auto prepared = parse_query_for_source("/a", {}, source, RunSettings{});
    ASSERT_TRUE(prepared.has_value());
    EXPECT_FALSE(prepared->render_request.has_value());
    auto first = execute_query_on_source(*prepared, source, RunSettings{}, one_capsa_at_root);
    auto second = execute_query_on_source(*prepared, source, RunSettings{}, one_capsa_at_root);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(std::get<NodeRows>(first->rows), std::get<NodeRows>(second->rows));
    // Were notices carried over from run to run, the second list would still have to hold "n"
    // once; equality with the first pins down both content and length.
    EXPECT_EQ(first->notices, second->notices);
    EXPECT_FALSE(first->render_request.has_value());

    // A render request the caller set is handed back unchanged.
    prepared->render_request = RenderRequest{{"x", "y"}, {1, 0, 1}};
    auto rendered = execute_query_on_source(*prepared, source, RunSettings{}, one_capsa_at_root);
    ASSERT_TRUE(rendered.has_value());
    EXPECT_EQ(rendered->render_request, prepared->render_request);
  });
}

TEST(Driver, TheProductionEvaluationRefusesWhatItCannotRunYet) {
  on_fresh_thread([] {
    DriverSource source;
    auto prepared = parse_query_for_source("/a", {}, source, RunSettings{});
    ASSERT_TRUE(prepared.has_value());
    // No evaluation is passed here, so the driver falls back on its default one instead of
    // one_capsa_at_root.
    EXPECT_TRUE(execute_query_on_source(*prepared, source, RunSettings{}).has_value());

    // A command of a mounted environment after "|" that the environment lacks,
    // over one value: the stage's refusal ends the run.
    RunSettings mounted;
    mounted.environments.push_back(EnvironmentEntry{"lib", "exec:/nilvo-no-such-dir/tool", false});
    auto one_value = parse_query_for_source("= 1", {}, source, mounted);
    ASSERT_TRUE(one_value.has_value()) << one_value.error().display();
    // Added by hand after the parse, which saw just "= 1"; the refusal therefore has to come out
    // of the execution. The directory need not exist, since the name cmd already fails to match
    // tool.
    one_value->query.pipeline.push_back(Push{CmdStage{Call{"lib:cmd", {}}}});
    auto outcome = execute_query_on_source(*one_value, source, mounted);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().display(),
              "refused: not yet supported: environment 'lib' has one command, 'tool' "
              "(exec:/nilvo-no-such-dir/tool), not 'cmd'");
  });
}

}  // namespace
}  // namespace nilvo
