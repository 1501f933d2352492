#include "nilvo-kafka/src/client/fetch.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-kafka/tests/broker/brokers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocation hooks (its runtime has them; GCC 12 ships no header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace nilvo {
namespace {

#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_allocation{0};

void note_allocation(const volatile void*, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
}
void note_free(const volatile void*) {}

// The largest single allocation made while `run` runs.
template <class Run>
std::size_t largest_allocation_of(Run run) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free) != 0;
  EXPECT_TRUE(installed);
  largest_allocation = 0;
  watching = true;
  run();
  watching = false;
  return largest_allocation.load();
}
#endif

using testing::fake_broker;
using testing::mock_broker;
using testing::TestClock;

KafkaClient connect(const std::string& broker, TestClock& clock, const std::string& scenario = "") {
  auto connected = connect_and_list_topics(testing::settings_for(broker, clock, scenario));
  EXPECT_TRUE(connected) << connected.error().display();
  return std::move(connected->first);
}

std::vector<std::int64_t> offsets(const std::vector<KafkaRecord>& records) {
  std::vector<std::int64_t> out;
  for (const auto& r : records) out.push_back(r.offset);
  return out;
}

TEST(KafkaFetch, EveryCodecGivesTheSameRecords) {
  NILVO_NEED_MOCK_BROKER();
  for (const std::string codec : {"none", "gzip", "lz4", "zstd", "snappy"}) {
    const std::string topic = "codec_" + codec;
    ASSERT_EQ(mock_broker().command("topic " + topic + " 1"), "ok");
    mock_broker().command("produce " + topic + " 0 " + codec + " 1700000000000 k1 v1 b=1 a=first a=second");
    mock_broker().command("produce " + topic + " 0 " + codec + " 1700000000001 - -");
    mock_broker().command("produce " + topic + " 0 " + codec + " 1700000000002 k%FF3 " +
                          std::string(300, 'x') + " %FFh=bin");
    ASSERT_EQ(mock_broker().command("flush"), "ok");
    TestClock clock;
    KafkaClient client = connect(mock_broker().bootstrap(), clock);
    auto records = fetch_partition_records(client, topic, 0);
    ASSERT_TRUE(records) << codec << ": " << records.error().display();
    ASSERT_EQ(records->size(), 3u) << codec;
    const auto& r = *records;
    EXPECT_EQ(offsets(r), (std::vector<std::int64_t>{0, 1, 2})) << codec;
    EXPECT_EQ(r[0].key, "k1");
    EXPECT_EQ(r[0].value, "v1");
    EXPECT_EQ(r[0].headers, (std::map<std::string, std::string>{{"a", "second"}, {"b", "1"}})) << codec;
    EXPECT_EQ(r[0].timestamp_ms, 1700000000000);
    EXPECT_FALSE(r[1].key.has_value());
    EXPECT_FALSE(r[1].value.has_value());
    EXPECT_TRUE(r[1].headers.empty());
    EXPECT_EQ(r[1].timestamp_ms, 1700000000001);
    EXPECT_EQ(r[2].key, "k\xff" "3");
    EXPECT_EQ(r[2].value, std::string(300, 'x'));
    // A header name that is not UTF-8 is read with a replacement character.
    EXPECT_EQ(r[2].headers, (std::map<std::string, std::string>{{"\xEF\xBF\xBDh", "bin"}})) << codec;
    EXPECT_EQ(r[2].timestamp_ms, 1700000000002);
  }
}

TEST(KafkaFetch, TheLoopReadsToTheEndAsItStoodAndSendsNoFetchForAnEmptyPartition) {
  NILVO_NEED_MOCK_BROKER();
  ASSERT_EQ(mock_broker().command("topic loop_empty 1"), "ok");
  ASSERT_EQ(mock_broker().command("topic loop_three 1"), "ok");
  ASSERT_EQ(mock_broker().command("topic loop_growing 1"), "ok");
  for (int batch = 0; batch < 3; ++batch) {
    for (int i = 0; i < 2; ++i)
      mock_broker().command("produce loop_three 0 none 0 k" + std::to_string(batch) + " v" + std::to_string(i));
    ASSERT_EQ(mock_broker().command("flush"), "ok");
  }
  mock_broker().command("produce loop_growing 0 none 0 old1 v");
  mock_broker().command("produce loop_growing 0 none 0 old2 v");
  ASSERT_EQ(mock_broker().command("flush"), "ok");

  TestClock clock;
  KafkaClient client = connect(mock_broker().bootstrap(), clock);
  clock.requests.clear();
  auto empty = fetch_partition_records(client, "loop_empty", 0);
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(std::count(clock.requests.begin(), clock.requests.end(), kafka_api::fetch), 0);
  EXPECT_EQ(std::count(clock.requests.begin(), clock.requests.end(), kafka_api::list_offsets), 2);

  auto three = fetch_partition_records(client, "loop_three", 0);
  ASSERT_TRUE(three) << three.error().display();
  EXPECT_EQ(offsets(*three), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));

  // Records produced after the end was read ride along in the fetch and are dropped.
  TestClock growing_clock;
  KafkaClientSettings s;
  s.brokers = {mock_broker().bootstrap()};
  auto hooks = growing_clock.hooks();
  bool produced = false;
  hooks->on_request = [&](std::int16_t key, const std::string&) {
    if (key != kafka_api::fetch || produced) return;
    produced = true;
    mock_broker().command("produce loop_growing 0 none 0 new1 v");
    mock_broker().command("produce loop_growing 0 none 0 new2 v");
    mock_broker().command("flush");
  };
  s.hooks = hooks;
  auto grown_client = connect_and_list_topics(std::move(s));
  ASSERT_TRUE(grown_client) << grown_client.error().display();
  auto grown = fetch_partition_records(grown_client->first, "loop_growing", 0);
  ASSERT_TRUE(grown) << grown.error().display();
  ASSERT_TRUE(produced);
  ASSERT_EQ(grown->size(), 2u);
  EXPECT_EQ((*grown)[1].key, "old2");
}

TEST(KafkaFetch, UnknownTopicFailsAtOnceAndALostLeaderAfterTheDeadline) {
  NILVO_NEED_MOCK_BROKER();
  ASSERT_EQ(mock_broker().command("topic fail_gone 1"), "ok");
  ASSERT_EQ(mock_broker().command("topic fail_leader 1"), "ok");
  TestClock clock;
  KafkaClient client = connect(mock_broker().bootstrap(), clock);
  ASSERT_EQ(mock_broker().command("topicerror fail_gone 3"), "ok");
  auto gone = fetch_partition_records(client, "fail_gone", 0);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().display().starts_with("Server error UnknownTopicOrPartition with message \"n/a\", request: "))
      << gone.error().display();
  EXPECT_TRUE(clock.waits.empty());
  auto missing_partition = fetch_partition_records(client, "fail_leader", 7);
  ASSERT_FALSE(missing_partition);
  EXPECT_EQ(missing_partition.error().code(), kafka_code::unknown_topic_or_partition);

  std::string errors = "error 2";
  for (int i = 0; i < 60; ++i) errors += " 5";
  ASSERT_EQ(mock_broker().command(errors), "ok");
  auto lost = fetch_partition_records(client, "fail_leader", 0);
  ASSERT_EQ(mock_broker().command("clear 2"), "ok");
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().display().starts_with(
      "All retries failed: Retry exceeded deadline. Source: Server error LeaderNotAvailable"))
      << lost.error().display();
  ASSERT_FALSE(clock.waits.empty());
  EXPECT_DOUBLE_EQ(clock.waits[0], 0.1);
}

TEST(KafkaFetch, HandBuiltAnswers) {
  NILVO_NEED_FAKE_BROKER();
  struct Case {
    std::string scenario;
    std::vector<std::int64_t> offsets;  // when it reads
    std::string error;                  // when it fails: the start of the text
  };
  const Case cases[] = {
      {"plain", {0, 1}, ""},
      {"framedsnappy", {0, 1}, ""},
      {"below", {1, 2}, ""},
      {"txn", {0, 1, 6}, ""},
      {"markersonly", {}, ""},
      {"throttle", {0, 1}, ""},
      {"badcrc", {}, "Invalid response: Cannot read data: batch at offset 0 fails its CRC-32C check"},
      {"hugecount", {}, "Invalid response: Cannot read data: 2147483647 records in "},
      {"bomb", {}, "Invalid response: decompressed batch exceeds 268435456 bytes"},
      {"snappydeclared", {}, "Invalid response: Cannot read data: snappy data is corrupt"},
      {"magic0", {}, "Invalid response: message format v0 is not supported"},
      {"tsoverflow", {}, "Invalid response: Timestamp overflow (first_timestamp=9223372036854775798, delta=100)"},
      {"otherpartition", {}, "Invalid response: Expected data for partition 0 but got data for partition 1"},
      {"twotopics", {}, "Invalid response: Expected a single topic in response, got 2"},
  };
  for (const Case& c : cases) {
    TestClock clock;
    KafkaClient client = connect("127.0.0.1:" + std::to_string(fake_broker().port()), clock, c.scenario);
    auto records = fetch_partition_records(client, "t", 0);
    if (c.error.empty()) {
      ASSERT_TRUE(records) << c.scenario << ": " << records.error().display();
      EXPECT_EQ(offsets(*records), c.offsets) << c.scenario;
      if (c.scenario == "framedsnappy") EXPECT_EQ((*records)[1].timestamp_ms, 1005);
      if (c.scenario == "throttle") EXPECT_NE(std::find(clock.waits.begin(), clock.waits.end(), 0.1), clock.waits.end());
      continue;
    }
    ASSERT_FALSE(records) << c.scenario;
    EXPECT_TRUE(records.error().display().starts_with(c.error)) << c.scenario << ": " << records.error().display();
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A raw Snappy block declaring 268,435,455 bytes is refused before that much is
// allocated: no single allocation of the read comes near it.
TEST(KafkaFetch, ARawSnappyBlockIsCheckedBeforeItsDeclaredSizeIsAllocated) {
  NILVO_NEED_FAKE_BROKER();
  TestClock clock;
  KafkaClient client = connect("127.0.0.1:" + std::to_string(fake_broker().port()), clock, "snappydeclared");
  KafkaResult<std::vector<KafkaRecord>> records = std::vector<KafkaRecord>{};
  const std::size_t largest = largest_allocation_of([&] { records = fetch_partition_records(client, "t", 0); });
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().display(), "Invalid response: Cannot read data: snappy data is corrupt");
  EXPECT_LT(largest, std::size_t{64} << 20);
}
#endif

TEST(KafkaFetch, AByteBudgetStopsTheRead) {
  NILVO_NEED_FAKE_BROKER();
  TestClock clock;
  KafkaClient client = connect("127.0.0.1:" + std::to_string(fake_broker().port()), clock, "plain");
  // One record's slot, key and value ("k0", "v0") fit, two do not.
  const std::uint64_t one = kafka_record_slot + 4;
  std::uint64_t budget = 2 * one - 1;
  auto records = fetch_partition_records(client, "t", 0, &budget);
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().display(), "Request error: records exceed " + std::to_string(2 * one - 1) + " bytes");
  std::uint64_t enough = 2 * one;
  auto fits = fetch_partition_records(client, "t", 0, &enough);
  ASSERT_TRUE(fits) << fits.error().display();
  EXPECT_EQ(enough, 0u);
  // Empty records hold no bytes but each its slot.
  KafkaClient empties = connect("127.0.0.1:" + std::to_string(fake_broker().port()), clock, "empties");
  std::uint64_t short_of_one = 1000 * kafka_record_slot - 1;
  auto refused = fetch_partition_records(empties, "t", 0, &short_of_one);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().display().starts_with("Request error: records exceed ")) << refused.error().display();
  std::uint64_t all = 1000 * kafka_record_slot;
  auto read = fetch_partition_records(empties, "t", 0, &all);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->size(), 1000u);
}

}  // namespace
}  // namespace nilvo
