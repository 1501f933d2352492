// Replies weighed before they are decoded: a node list past the node bound and a
// reply that would make more values than its bound are refused from their line,
// so a long reply costs its line and no more.

#include "nilvo-serve/src/adapter/adapter.hpp"

#include "nilvo-base/tests/support/heap_peak.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-serve/tests/served_program.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using testing::Plan;

class ServeReplyBounds : public testing::ScriptedProgramTest {};

// 40 MB of ids, once as a plain node list and once with a member that sends it
// through the document reader: each is refused by its bound while the line (its
// room doubled as it grows) is the most it holds.
TEST_F(ServeReplyBounds, AHugeChildrenReplyIsRefusedNotHeld) {
  constexpr std::size_t ids = 20'000'000;
  std::string list;
  list.reserve(2 * ids);
  for (std::size_t i = 0; i < ids; ++i) list += i == 0 ? "0" : ",0";
  const struct {
    std::string reply;
    std::string error;
  } cases[] = {
      {"{\"nodes\":[" + list + "]}\n", "serve: reply lists more than " + std::to_string(max_serve_reply_nodes) + " nodes"},
      {"{\"more\":1,\"nodes\":[" + list + "]}\n",
       "serve: reply makes more than " + std::to_string(max_serve_reply_values) + " values"},
  };
  for (const auto& c : cases) {
    auto opened = serve_open(scripted(Plan().hello().reply(R"({"op":"children","node":1})", c.reply)
                                          .reply(R"({"op":"name","node":1})", R"({"name":"still here"})" "\n")
                                          .text()));
    ASSERT_TRUE(opened) << opened.error().message();
    (void)take_source_error();
    testing::HeapPeak heap;
    EXPECT_TRUE((*opened)->children(1).empty());
    EXPECT_EQ(take_source_error(), c.error);
    if (heap.counting()) EXPECT_LE(heap.peak(), 3 * c.reply.size());
    // The refusal leaves the conversation in step.
    EXPECT_EQ((*opened)->name(1), "still here");
  }
}

// The value bound counts the whole reply (its object and every element), one past
// it refused and recorded, at it decoded; a refused reply is asked again next time.
TEST_F(ServeReplyBounds, AReplyPastTheValueBoundIsRefusedUndecoded) {
  auto zeros = [](std::size_t n) {
    std::string out = "{\"value\":[";
    for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "0" : ",0";
    return out + "]}\n";
  };
  auto opened = serve_open(scripted(Plan()
                                        .hello()
                                        .reply(R"({"op":"default_value","node":1})", zeros(99))
                                        .reply(R"({"op":"default_value","node":2})", zeros(98))
                                        .text()),
                           ServeLimits{.reply_values = 100});
  ASSERT_TRUE(opened) << opened.error().message();
  (void)take_source_error();
  EXPECT_FALSE((*opened)->default_value(1).has_value());
  EXPECT_EQ(take_source_error(), "serve: reply makes more than 100 values");
  EXPECT_FALSE((*opened)->default_value(1).has_value());
  EXPECT_EQ(take_source_error(), "serve: reply makes more than 100 values");
  const std::optional<Value> kept = (*opened)->default_value(2);
  ASSERT_TRUE(kept && kept->is(ValueTag::List));
  EXPECT_EQ(kept->as_list().size(), 98u);
  EXPECT_FALSE(take_source_error().has_value());
  EXPECT_EQ((*opened)->exchanges(), 4u);
}

}  // namespace
}  // namespace nilvo
