#include "nilvo-engine/src/exec/run/driver.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/correlate/correlation_groups.hpp"
#include "nilvo-engine/tests/exec/driver_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <variant>

namespace nilvo {
namespace {

using nilvo::testing::DriverSource;
using nilvo::testing::on_fresh_thread;
using nilvo::testing::parse_text;

TEST(RunQuery, EvaluatesFromTheRootUnderTheRunsFrame) {
  on_fresh_thread([] {
    auto query = parse_text("/a");
    ASSERT_TRUE(query);
    DriverSource source;
    RunSettings settings;
    settings.quantifier_bound = 5;
    std::size_t depth_inside = 0;
    std::optional<std::uint64_t> bound_inside;
    NodeId start_seen = 0;
    auto rows = run_query(*query, source, settings,
                          [&](const Query&, const Adapter&, NodeId start, JoinState&, const std::vector<Capsa>* outer) {
                            EXPECT_EQ(outer, nullptr);
                            depth_inside = run_frame_stack().stack.size();
                            bound_inside = read_quantifier_bound();
                            start_seen = start;
                            note_notice("seen");
                            return EvalResult{{new_capsa(start, std::nullopt), new_capsa(3, std::nullopt)}, false};
                          });
    EXPECT_EQ(depth_inside, 1u);
    EXPECT_EQ(bound_inside, 5u);
    EXPECT_EQ(start_seen, 7u);
    EXPECT_TRUE(run_frame_stack().stack.empty());
    ASSERT_TRUE(std::holds_alternative<NodeRows>(rows));
    EXPECT_EQ(std::get<NodeRows>(rows).nodes, (std::vector<NodeId>{7, 3}));
    // The popped frame is the base: its notices wait for the driver.
    EXPECT_EQ(take_notices(), (std::vector<std::string>{"seen"}));
  });
}

TEST(RunQuery, EveryRunGetsAFreshJoinState) {
  on_fresh_thread([] {
    auto query = parse_text("/a");
    ASSERT_TRUE(query);
    DriverSource source;
    std::vector<HashKeys> binding_keys;
    std::vector<HashKeys> group_keys;
    auto evaluation = [&](const Query&, const Adapter&, NodeId, JoinState& state, const std::vector<Capsa>*) {
      EXPECT_TRUE(state.outer_flags.empty());
      EXPECT_TRUE(state.joined_results.empty());
      EXPECT_TRUE(state.first_bindings.empty());
      EXPECT_TRUE(state.groups_cache.empty());
      binding_keys.push_back(state.first_bindings.hash_function().keys);
      group_keys.push_back(state.groups_cache.hash_function().keys);
      state.outer_flags.push_back(1);
      state.first_bindings[1] = {2};
      state.groups_cache[correlation_groups_key(0, "g")] = std::make_shared<const CorrelationGroups>();
      return EvalResult{};
    };
    run_query(*query, source, RunSettings{}, evaluation);
    run_query(*query, source, RunSettings{}, evaluation);
    ASSERT_EQ(binding_keys.size(), 2u);
    EXPECT_NE(binding_keys[0], binding_keys[1]);
    EXPECT_NE(binding_keys[0], group_keys[0]);
    EXPECT_NE(group_keys[0], group_keys[1]);
  });
}

TEST(RunQuery, PopsTheFrameWhenAFaultUnwinds) {
  on_fresh_thread([] {
    auto query = parse_text("/a");
    ASSERT_TRUE(query);
    DriverSource source;
    RunSettings outer;
    outer.quantifier_bound = 9;
    push_run_frame(outer);
    EXPECT_THROW(run_query(*query, source, RunSettings{},
                           [](const Query&, const Adapter&, NodeId, JoinState&, const std::vector<Capsa>*) -> EvalResult {
                             record_source_error("inner");
                             throw std::runtime_error("fault");
                           }),
                 std::runtime_error);
    // The caller's frame is on top again, untouched by the run's error.
    EXPECT_EQ(run_frame_stack().stack.size(), 1u);
    EXPECT_EQ(read_quantifier_bound(), 9u);
    EXPECT_FALSE(current_frame().source_error);
    pop_run_frame();
  });
}

TEST(RunQuery, RowsComeBackWhenSourcesFailAndTheFirstErrorIsKept) {
  on_fresh_thread([] {
    auto query = parse_text("/a");
    ASSERT_TRUE(query);
    DriverSource source;
    source.errors = {"first failure", "second failure"};
    auto rows = run_query(*query, source, RunSettings{},
                          [](const Query&, const Adapter& src, NodeId start, JoinState&, const std::vector<Capsa>*) {
                            record_source_error("third failure");
                            return EvalResult{{new_capsa(start, std::nullopt), new_capsa(src.root(), Value::integer(2))},
                                              false};
                          });
    EXPECT_EQ(source.root_calls, 2);  // the run's own start, then the evaluation's
    EXPECT_TRUE(run_frame_stack().stack.empty());
    ASSERT_TRUE(std::holds_alternative<ValueRows>(rows));
    const auto& values = std::get<ValueRows>(rows).values;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].is_null());
    ASSERT_EQ(values[1].tag(), ValueTag::Integer);
    EXPECT_EQ(values[1].as_int(), 2);
    EXPECT_EQ(take_source_error(), "first failure");
    EXPECT_EQ(take_source_error(), std::nullopt);
  });
}

TEST(RunQuery, TheProductionEvaluationRunsBranchesAndRecordsWhatItCannotRun) {
  on_fresh_thread([] {
    DriverSource source;
    auto query = parse_text("/a");
    ASSERT_TRUE(query);
    auto rows = run_query(*query, source, RunSettings{});
    ASSERT_TRUE(std::holds_alternative<NodeRows>(rows));
    EXPECT_TRUE(std::get<NodeRows>(rows).nodes.empty());  // the source has no children
    EXPECT_EQ(take_source_error(), std::nullopt);

    Query staged = query->clone();
    // A command of a prefix that names nothing mounted: it records the lookup's message.
    staged.pipeline.push_back(Push{CmdStage{Call{"lib:cmd", {}}}});
    rows = run_query(staged, source, RunSettings{});
    // A command stage makes values, even of an empty context.
    ASSERT_TRUE(std::holds_alternative<ValueRows>(rows));
    EXPECT_TRUE(std::get<ValueRows>(rows).values.empty());
    EXPECT_EQ(take_source_error(),
              "environment 'lib' is not mounted; mount it from the command line ('lib=exec:DIR', 'lib=shell:')");
  });
}

}  // namespace
}  // namespace nilvo
