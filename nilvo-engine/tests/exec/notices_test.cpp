/*
 * Runs push a frame, record a source error or notices in it, and pop it; the take functions then
 * read from the base. A pop hands the run's records down, and a take both returns and clears them,
 * so the order of push, record, pop and take decides what each take sees.
 */
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

TEST(SourceErrors, TheFirstOfARunWinsAndIsTakenOnce) {
  on_fresh_thread([] {
    push_run_frame();
    record_source_error("first");
    record_source_error("second");
    EXPECT_EQ(take_source_error(), std::nullopt);  // the run's frame is not the base yet
    pop_run_frame();
    EXPECT_EQ(take_source_error(), "first");
    EXPECT_EQ(take_source_error(), std::nullopt);
  });
}

TEST(Notices, ComeOutInUnsignedByteOrderEachOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> noted;
    std::vector<std::string> taken;
  };
  // Order and repeats of the noted texts must both vanish. In UTF-8 "é" starts with byte 0xC3,
  // above "z" at 0x7A; a comparison of signed chars would put it first.
  const std::vector<Case> cases = {
      {"a prefix first", {"b", "a", "ab"}, {"a", "ab", "b"}},
      {"repeats once", {"x", "x", "y", "x"}, {"x", "y"}},
      {"bytes above 0x7F after ASCII", {"é", "z"}, {"z", "é"}},
      {"upper before lower", {"b", "B", "a"}, {"B", "a", "b"}},
      {"the empty text is a notice", {"", "a", ""}, {"", "a"}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_fresh_thread([&c] {
      push_run_frame();
      for (const std::string& text : c.noted) note_notice(text);
      pop_run_frame();
      EXPECT_EQ(take_notices(), c.taken);
      EXPECT_EQ(take_notices(), std::vector<std::string>{});
    });
  }
}

TEST(Notices, TakenFromTheBaseEvenWhileAFrameIsPushed) {
  on_fresh_thread([] {
    push_run_frame();
    note_notice("first run");
    pop_run_frame();
    push_run_frame();
    note_notice("second run");
    // Only the first run's pop has happened here, so "second run" must stay out until its own
    // frame is popped.
    EXPECT_EQ(take_notices(), std::vector<std::string>{"first run"});
    pop_run_frame();
    EXPECT_EQ(take_notices(), std::vector<std::string>{"second run"});
  });
}

}  // namespace
}  // namespace nilvo
