// The topic bound stands for memory: what it charges a message covers what the
// source holds while it reads the message and after (the fake broker's records).

#include "nilvo-kafka/src/adapter/adapter.hpp"

#include "nilvo-base/tests/support/heap_peak.hpp"
#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-kafka/tests/broker/brokers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using testing::fake_broker;
using testing::TestClock;

std::shared_ptr<const KafkaAdapter> open_scenario(const std::string& scenario, TestClock& clock) {
  auto opened = KafkaAdapter::open("kafka://127.0.0.1:" + std::to_string(fake_broker().port()),
                                   [&](KafkaClientSettings& s) {
                                     s.client_id = scenario;
                                     s.hooks = clock.hooks();
                                   });
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
  return opened ? *opened : nullptr;
}

NodeId topic_t(const KafkaAdapter& source) {
  for (NodeId id : source.children(source.root()))
    if (source.name(id) == "t") return id;
  ADD_FAILURE() << "no topic t";
  return 0;
}

// The most the heap held while the topic's messages were read, and their count.
std::pair<std::uint64_t, std::size_t> loaded_peak(const std::string& scenario) {
  TestClock clock;
  auto source = open_scenario(scenario, clock);
  if (!source) return {0, 0};
  const NodeId topic = topic_t(*source);
  testing::HeapPeak heap;
  const std::size_t messages = source->children(topic).size();
  return {heap.peak(), messages};
}

// A thousand empty records: each holds no byte of its own, yet its record, message
// and node cost what the bound charges them (measured over a topic of two, which
// holds what every read holds besides).
TEST(KafkaMessageBudget, AnEmptyRecordIsChargedWhatItsMessageHolds) {
  NILVO_NEED_FAKE_BROKER();
  const auto [two, two_count] = loaded_peak("plain");
  const auto [thousand, thousand_count] = loaded_peak("empties");
  ASSERT_EQ(two_count, 2u);
  ASSERT_EQ(thousand_count, 1000u);
  testing::HeapPeak probe;
  if (probe.counting()) EXPECT_LE(thousand - std::min(thousand, two), 998 * kafka_message_slot);

  // One byte short of their charge, the topic is refused whole.
  TestClock clock;
  auto source = open_scenario("empties", clock);
  ASSERT_TRUE(source);
  (void)take_source_error();
  source->set_topic_byte_limit(1000 * kafka_message_slot - 1);
  EXPECT_TRUE(source->children(topic_t(*source)).empty());
  EXPECT_EQ(take_source_error(), "kafka: reading topic t: kafka: t: records exceed " +
                                     std::to_string(1000 * kafka_message_slot - 1) +
                                     " bytes; narrow the mount with topics=");
  source->set_topic_byte_limit(1000 * kafka_message_slot);
  EXPECT_EQ(source->children(topic_t(*source)).size(), 1000u);
}

}  // namespace
}  // namespace nilvo
