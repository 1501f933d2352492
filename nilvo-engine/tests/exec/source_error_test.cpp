#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each test runs on its own thread so that it starts from a fresh run context.
using nilvo::testing::on_fresh_thread;

}  // namespace

TEST(SourceError, FirstMessageWinsAndTakeClears) {
  on_fresh_thread([] {
    EXPECT_EQ(nilvo::take_source_error(), std::nullopt);
    nilvo::record_source_error("first");
    nilvo::record_source_error("second");
    EXPECT_EQ(nilvo::take_source_error(), "first");
    EXPECT_EQ(nilvo::take_source_error(), std::nullopt);

    // Once taken, the slot accepts a new first message.
    nilvo::record_source_error("third");
    EXPECT_EQ(nilvo::take_source_error(), "third");
  });
}

TEST(SourceError, AnEmptyMessageStillCountsAsRecorded) {
  on_fresh_thread([] {
    nilvo::record_source_error("");
    nilvo::record_source_error("later");
    EXPECT_EQ(nilvo::take_source_error(), "");
  });
}

TEST(SourceError, RecordGoesToTheCurrentFrameTakeReadsTheBase) {
  on_fresh_thread([] {
    nilvo::RunFrameStack& context = nilvo::run_frame_stack();
    context.stack.emplace_back();
    nilvo::record_source_error("inside");
    EXPECT_EQ(context.stack.back().source_error, "inside");
    EXPECT_EQ(nilvo::take_source_error(), std::nullopt);  // the base holds nothing yet

    context.base = std::move(context.stack.back());  // as a pop leaves it
    context.stack.pop_back();
    EXPECT_EQ(nilvo::take_source_error(), "inside");
  });
}

TEST(SourceError, ThreadsKeepTheirOwnSlot) {
  on_fresh_thread([] {
    nilvo::record_source_error("mine");
    on_fresh_thread([] {
      EXPECT_EQ(nilvo::take_source_error(), std::nullopt);
      nilvo::record_source_error("other");
      EXPECT_EQ(nilvo::take_source_error(), "other");
    });
    EXPECT_EQ(nilvo::take_source_error(), "mine");
  });
}
