// Name clause sets and the per-thread clock and host slots.

#include "nilvo-engine/src/exec/operand/services.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nilvo {
namespace {

PatternClause exact(std::string name, bool expected) { return {NameTest{NameTestName{std::move(name)}}, expected}; }
PatternClause any(bool expected) { return {NameTest{NameTestAny{}}, expected}; }

TEST(ClauseSets, EveryClauseMustHold) {
  using Names = std::vector<std::string>;
  const std::vector<PatternClause> none_expected = {any(false)};
  EXPECT_TRUE(clause_set_fails(none_expected, Names{"x"}));
  EXPECT_FALSE(clause_set_fails(none_expected, Names{}));
  EXPECT_FALSE(clause_set_fails({}, Names{"x"}));
  EXPECT_FALSE(clause_set_fails({}, Names{}));
  // With no names a clause expecting a match fails, even Any.
  EXPECT_TRUE(clause_set_fails(std::vector<PatternClause>{any(true)}, Names{}));

  const std::vector<PatternClause> a_not_b = {exact("a", true), exact("b", false)};
  EXPECT_FALSE(clause_set_fails(a_not_b, Names{"a"}));
  EXPECT_TRUE(clause_set_fails(a_not_b, Names{"a", "b"}));
  EXPECT_TRUE(clause_set_fails(a_not_b, Names{"c"}));
  EXPECT_FALSE(clause_set_fails(a_not_b, Names{"c", "a"}));  // any name may match
}

TEST(ThreadSlots, TheClockIsPinnedOrTheSystemsPerThread) {
  EXPECT_EQ(pinned_time(), std::nullopt);
  // Read against the same clock: time() may lag CLOCK_REALTIME by a tick.
  const auto realtime_seconds = [] {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec);
  };
  const std::int64_t before = realtime_seconds();
  const std::int64_t now = now_unix_seconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, realtime_seconds());

  set_pinned_time(SecondsNanos{5, 7});
  EXPECT_EQ(now_unix_seconds(), 5);
  EXPECT_EQ(pinned_time(), (SecondsNanos{5, 7}));
  // Another thread starts with its own empty slot.
  std::optional<SecondsNanos> seen_elsewhere = SecondsNanos{1, 1};
  std::thread([&] { seen_elsewhere = pinned_time(); }).join();
  EXPECT_EQ(seen_elsewhere, std::nullopt);
  set_pinned_time(std::nullopt);
  EXPECT_GE(now_unix_seconds(), before);
}

struct TestHost final : HostObject {};

TEST(ThreadSlots, TheHostSlotGivesNewReferences) {
  EXPECT_EQ(host_object(), nullptr);
  auto host = std::make_shared<TestHost>();
  set_host_object(host);
  const HostHandle first = host_object();
  EXPECT_EQ(first.get(), host.get());
  EXPECT_EQ(host.use_count(), 3);  // ours, the slot's and the one handed out
  EXPECT_NE(dynamic_cast<TestHost*>(first.get()), nullptr);
  set_host_object(nullptr);
  EXPECT_EQ(host_object(), nullptr);
  EXPECT_EQ(host.use_count(), 2);
}

}  // namespace
}  // namespace nilvo
