// The settings a module call builds, and what copies of settings share.

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-engine/src/exec/operand/operand.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/operand/value_source.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace std::chrono_literals;
using nilvo::testing::on_fresh_thread;
using nilvo::testing::TestLibrary;
using Reading = std::chrono::system_clock::time_point;

class WordSplitter final : public SentenceSplitter {
 public:
  std::vector<std::string> split(std::string_view text) const override { return {std::string(text)}; }
};

TEST(ModuleCallSettings, TheInstantOfTheReading) {
  struct Case {
    const char* name;
    Reading reading;
    SecondsNanos expected;
  };
  const Case cases[] = {
      {"2024-05-01T12:00:00.25Z", Reading(1714564800s + 250ms), {1714564800, 250000000}},
      {"the epoch", Reading(0s), {0, 0}},
      {"a nanosecond after", Reading(1ns), {0, 1}},
      {"1.5 s before 1970: the distance's seconds negated, no nanoseconds", Reading(-1500ms), {-1, 0}},
      {"just before 1970", Reading(-1ns), {0, 0}},
      {"3 s before", Reading(-3s), {-3, 0}},
      {"the clock's earliest reading", Reading::min(),
       {std::chrono::duration_cast<std::chrono::seconds>(Reading::min().time_since_epoch()).count(), 0}},
      {"the clock's latest reading", Reading::max(),
       {std::chrono::duration_cast<std::chrono::seconds>(Reading::max().time_since_epoch()).count(),
        static_cast<std::uint32_t>(Reading::max().time_since_epoch().count() % 1'000'000'000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(invocation_instant_of(c.reading), c.expected);
    int readings = 0;
    const RunSettings settings = module_call_settings([&] {
      ++readings;
      return c.reading;
    });
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(settings.now, c.expected);
  }
}

TEST(ModuleCallSettings, EveryOtherFieldIsTheDefault) {
  const RunSettings s = module_call_settings([] { return Reading(1714564800s + 250ms); });
  EXPECT_EQ(s.now, (SecondsNanos{1714564800, 250000000}));
  EXPECT_EQ(s.quantifier_bound, std::nullopt);
  EXPECT_FALSE(s.budget.has_value());
  EXPECT_TRUE(s.environments.empty());
  EXPECT_TRUE(s.libraries.empty());
  EXPECT_EQ(s.locale, std::nullopt);
  EXPECT_TRUE(s.names.empty());
  EXPECT_EQ(s.sentence_splitter, nullptr);
  EXPECT_FALSE(s.allow_shell);
  EXPECT_FALSE(s.clear_origin_times);
  EXPECT_FALSE(s.price_without_budget);
  EXPECT_TRUE(s.fast_paths);
  // Each call's table hashes with keys of its own.
  const RunSettings other = module_call_settings([] { return Reading(0s); });
  EXPECT_NE(s.names.hash_function().keys, other.names.hash_function().keys);
}

TEST(ModuleCallSettings, TheSystemClockReadsNow) {
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const RunSettings s = module_call_settings();
  const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  ASSERT_TRUE(s.now);
  EXPECT_GE(s.now->seconds, before);
  EXPECT_LE(s.now->seconds, after);
  EXPECT_LT(s.now->nanos, 1'000'000'000u);
}

TEST(ModuleCallSettings, ARunUnderThemReadsTheInstant) {
  on_fresh_thread([] {
    push_run_frame(module_call_settings([] { return Reading(1714564800s + 250ms); }));
    push_run_frame();  // an inner run, as source resolution pushes it
    EXPECT_EQ(read_run_now(), (SecondsNanos{1714564800, 250000000}));
    EXPECT_EQ(origin_times().now, (SecondsNanos{1714564800, 250000000}));
    const Value now = invocation_instant_value();
    ASSERT_TRUE(now.is(ValueTag::Instant));
    EXPECT_EQ(now.as_instant(), (Instant{1714564800, 250000000, std::int16_t{0}}));
    // The query's now() reads that instant.
    nilvo::testing::ValueSource source;
    const std::vector<Value> read = eval_operand(source, 0, Expr(ExprNow{}), EvalEnv{});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(values_equal(read[0], now));
    pop_run_frame();
    pop_run_frame();
    // A run without an instant reads Null.
    push_run_frame(RunSettings{});
    EXPECT_TRUE(invocation_instant_value().is_null());
    pop_run_frame();
  });
}

TEST(RunSettingsCopies, ShareLibrariesAndTheSplitterButNotTheNameTable) {
  RunSettings original;
  auto library = std::make_shared<TestLibrary>("L");
  auto splitter = std::make_shared<WordSplitter>();
  original.libraries = {library};
  original.sentence_splitter = splitter;
  original.names.emplace("/a", 1);
  original.environments = {EnvironmentEntry{"x", "exec:/bin", false}};

  RunSettings copy = original;
  EXPECT_EQ(copy.libraries.at(0), library);  // the same object, one more reference
  EXPECT_EQ(library.use_count(), 3);
  EXPECT_EQ(copy.sentence_splitter, splitter);
  EXPECT_EQ(splitter.use_count(), 3);
  EXPECT_EQ(copy.names.hash_function().keys, original.names.hash_function().keys);

  copy.names.emplace("/b", 2);
  copy.names.at("/a") = 9;
  copy.environments.front().name = "y";
  EXPECT_EQ(original.names.size(), 1u);
  EXPECT_EQ(original.names.at("/a"), 1u);
  EXPECT_EQ(original.environments.front().name, "x");

  // A frame pushed without settings holds such a copy.
  on_fresh_thread([&] {
    push_run_frame(original);
    push_run_frame();
    EXPECT_EQ(read_sentence_splitter(), splitter);
    EXPECT_EQ(find_library("L"), library);
    current_frame().settings.names["/c"] = 3;
    pop_run_frame();
    EXPECT_EQ(find_run_name("/c"), std::nullopt);
    EXPECT_EQ(find_run_name("/a"), 1u);
    pop_run_frame();
  });
}

// A tree whose own answer to a step is not the walk's, so the route taken shows.
class ShortcutSource : public nilvo::testing::TreeSource {
 public:
  ShortcutSource() { add(1, 0, "a").add(2, 0, "b"); }
  std::optional<StepAnswer> step_fast_path(NodeId, const ChildStep&) const override {
    ++asked;
    return StepAnswer{{DepthPair{2, 1}}, {}};
  }
  mutable int asked = 0;
};

TEST(FastPaths, TheSettingTravelsWithTheRunToEveryHop) {
  on_fresh_thread([] {
    ShortcutSource source;
    for (const bool fast : {true, false}) {
      RunSettings settings;
      settings.fast_paths = fast;
      source.asked = 0;
      auto prepared = parse_query_for_source("/*", {}, source, settings);
      ASSERT_TRUE(prepared);
      auto outcome = execute_query_on_source(*prepared, source, settings);
      ASSERT_TRUE(outcome);
      const auto* nodes = std::get_if<NodeRows>(&outcome->rows);
      ASSERT_NE(nodes, nullptr);
      EXPECT_EQ(nodes->nodes, fast ? std::vector<NodeId>{2} : (std::vector<NodeId>{1, 2}));
      EXPECT_EQ(source.asked, fast ? 1 : 0);
    }
  });
}

}  // namespace
}  // namespace nilvo
