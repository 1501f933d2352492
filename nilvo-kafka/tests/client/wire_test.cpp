#include "nilvo-kafka/src/client/errors.hpp"
#include "nilvo-kafka/src/client/retry.hpp"
#include "nilvo-kafka/src/client/wire.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace nilvo {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (const int b : list) out.push_back(static_cast<char>(b));
  return out;
}

TEST(KafkaWire, WritesAndReadsEveryPrimitiveForm) {
  KafkaWriter w;
  w.i8(-2);
  w.i16(-300);
  w.i32(std::numeric_limits<std::int32_t>::min());
  w.i64(std::numeric_limits<std::int64_t>::max());
  w.varint(-1);
  w.varint(std::numeric_limits<std::int32_t>::min());
  w.varlong(std::numeric_limits<std::int64_t>::min());
  w.varlong(150);
  w.string("héllo");
  w.nullable_string(std::nullopt);
  w.bytes(std::string("\0\1", 2));
  w.compact_string("ab");
  w.compact_nullable_string(std::nullopt);
  w.compact_array_count(1);
  w.i8(9);
  w.no_tags();

  KafkaReader r(w.data());
  EXPECT_EQ(*r.i8(), -2);
  EXPECT_EQ(*r.i16(), -300);
  EXPECT_EQ(*r.i32(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(*r.i64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(*r.varint(), -1);
  EXPECT_EQ(*r.varint(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(*r.varlong(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(*r.varlong(), 150);
  EXPECT_EQ(*r.string(), "héllo");
  EXPECT_FALSE(r.nullable_string()->has_value());
  EXPECT_EQ(**r.nullable_bytes(), std::string("\0\1", 2));
  EXPECT_EQ(*r.compact_string(), "ab");
  EXPECT_FALSE(r.compact_nullable_string()->has_value());
  EXPECT_EQ(*r.compact_array_count(1), 1);
  EXPECT_EQ(*r.i8(), 9);
  EXPECT_TRUE(r.skip_tags());
  EXPECT_EQ(r.left(), 0u);
}

TEST(KafkaWire, KnownEncodings) {
  // Zig-zag: 0 → 0, -1 → 1, 1 → 2, 150 → 300 (0xac 0x02).
  for (const auto& [value, encoded] : std::initializer_list<std::pair<std::int64_t, std::string>>{
           {0, bytes({0})}, {-1, bytes({1})}, {1, bytes({2})}, {150, bytes({0xac, 0x02})}, {-65, bytes({0x81, 0x01})}}) {
    KafkaWriter w;
    w.varlong(value);
    EXPECT_EQ(w.data(), encoded) << value;
  }
  KafkaWriter w;
  w.i32(0x01020304);
  w.string("k");
  EXPECT_EQ(w.data(), bytes({1, 2, 3, 4, 0, 1, 'k'}));
}

TEST(KafkaWire, TaggedFieldsAreSkipped) {
  // Two tags: tag 0 with 2 bytes, tag 5 with 0 bytes, then an int8.
  const std::string tagged = bytes({2, 0, 2, 0xaa, 0xbb, 5, 0, 7});
  KafkaReader r(tagged);
  ASSERT_TRUE(r.skip_tags());
  EXPECT_EQ(*r.i8(), 7);
  const std::string cut = bytes({1, 0, 9, 1});
  KafkaReader past(cut);
  auto skipped = past.skip_tags();
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().kind(), KafkaClientError::Kind::InvalidResponse);
}

TEST(KafkaWire, LengthsAndCountsPastTheFrameAreInvalidResponses) {
  struct Case {
    std::string data;
    int which;  // 0 string, 1 bytes, 2 array (4-byte elements), 3 varint, 4 compact string
  };
  const Case cases[] = {
      {bytes({0, 5, 'a', 'b'}), 0},                      // string length past the frame
      {bytes({0xff, 0xfe}), 0},                          // negative length other than null
      {bytes({0xff, 0xff, 0xff, 0xfe}), 1},              // bytes: -2
      {bytes({0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0}), 2},  // 2^31-1 elements, 4 bytes left
      {bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), 3},  // endless varint
      {bytes({0x80}), 3},                                // cut varint
      {bytes({10, 'a'}), 4},                             // compact length past the frame
  };
  for (const Case& c : cases) {
    KafkaReader r(c.data);
    KafkaClientError error = KafkaClientError::timeout();
    switch (c.which) {
      case 0: error = r.string().error(); break;
      case 1: error = r.nullable_bytes().error(); break;
      case 2: error = r.array_count(4).error(); break;
      case 3: error = r.varlong().error(); break;
      case 4: error = r.compact_string().error(); break;
    }
    EXPECT_EQ(error.kind(), KafkaClientError::Kind::InvalidResponse) << c.which;
    EXPECT_TRUE(error.display().starts_with("Invalid response: ")) << error.display();
  }
  const std::string null_marker = bytes({0xff, 0xff, 0xff, 0xff});
  KafkaReader null_array(null_marker);
  EXPECT_EQ(*null_array.array_count(), 0);
}

TEST(KafkaWire, FrameLengthIsCheckedAgainstTheLimit) {
  EXPECT_EQ(*kafka_frame_length(bytes({0, 0, 1, 0})), 256u);
  auto huge = kafka_frame_length(bytes({0x0c, 0x80, 0, 0}));  // 200 MiB
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().display(),
            "Invalid response: Message too large, limit is 104857600 bytes but got 209715200 bytes");
  EXPECT_FALSE(kafka_frame_length(bytes({0xff, 0, 0, 0})));
}

TEST(KafkaWire, Crc32cMatchesTheIscsiVectors) {
  EXPECT_EQ(crc32c(std::string(32, '\0')), 0x8A9136AAu);
  EXPECT_EQ(crc32c(std::string(32, '\xff')), 0x62A8AB43u);
  std::string ascending;
  for (int i = 0; i < 32; ++i) ascending.push_back(static_cast<char>(i));
  EXPECT_EQ(crc32c(ascending), 0x46DD794Eu);
  EXPECT_EQ(crc32c(ascending.substr(16), crc32c(ascending.substr(0, 16))), 0x46DD794Eu);
}

TEST(KafkaClientErrors, DisplayTexts) {
  EXPECT_EQ(KafkaClientError::server(3, "", "Fetch t/0", "partition error").display(),
            "Server error UnknownTopicOrPartition with message \"n/a\", request: Fetch t/0, response: partition error, "
            "virtual: false");
  EXPECT_EQ(KafkaClientError::server(6, "moved", "q", "r", true).display(),
            "Server error NotLeaderOrFollower with message \"moved\", request: q, response: r, virtual: true");
  EXPECT_EQ(KafkaClientError::retries_exceeded(KafkaClientError::request("Cannot read data: x")).display(),
            "All retries failed: Retry exceeded deadline. Source: Request error: Cannot read data: x");
  EXPECT_EQ(KafkaClientError::timeout().display(), "Timeout");
  EXPECT_EQ(kafka_error_name(78), "OffsetNotAvailable");
  EXPECT_EQ(kafka_error_name(1), "OffsetOutOfRange");
  EXPECT_EQ(kafka_error_name(-1), "UnknownServerError");
  EXPECT_EQ(kafka_error_name(9999), "Unknown(9999)");
}

TEST(KafkaRetry, WhichBrokerCodesAreRetried) {
  for (const std::int16_t code : {5, 6, 38, 78})
    EXPECT_TRUE(kafka_retriable(KafkaClientError::server(code, "", "", ""))) << code;
  for (const std::int16_t code : {1, 3, 29, 58, -1})
    EXPECT_FALSE(kafka_retriable(KafkaClientError::server(code, "", "", ""))) << code;
  EXPECT_TRUE(kafka_retriable(KafkaClientError::server(3, "", "", ""), true));
  EXPECT_TRUE(kafka_retriable(KafkaClientError::connection("refused")));
  EXPECT_FALSE(kafka_retriable(KafkaClientError::connection("Sasl handshake failed: no", false)));
  EXPECT_FALSE(kafka_retriable(KafkaClientError::invalid_response("bad")));
}

TEST(KafkaRetry, ScheduleDrawsGrowsCapsAndStopsAtTheRunningTotal) {
  std::vector<double> waits;
  std::vector<double> draws = {0.5, 0.5, 0.0, 0.999999};
  std::size_t next = 0;
  KafkaClientHooks hooks;
  hooks.sleep = [&](double s) { waits.push_back(s); };
  hooks.uniform = [&] { return next < draws.size() ? draws[next++] : 0.999999; };
  KafkaRetryPolicy policy;
  policy.deadline_seconds = 5000;  // long enough to reach the cap
  KafkaRetrySchedule schedule(policy, &hooks);
  while (schedule.wait_after_failure()) {
  }
  ASSERT_GE(waits.size(), 6u);
  EXPECT_DOUBLE_EQ(waits[0], 0.1);                 // the first wait is always the initial delay
  EXPECT_DOUBLE_EQ(waits[1], 0.1 + 0.5 * 0.2);     // drawn in [0.1, 0.3)
  EXPECT_DOUBLE_EQ(waits[2], 0.1 + 0.5 * 0.5);     // drawn in [0.1, 0.6)
  EXPECT_DOUBLE_EQ(waits[3], 0.1);                 // the low end is inclusive
  EXPECT_LT(waits[4], 0.3);                        // drawn below 0.1 × 3
  for (const double w : waits) EXPECT_LE(w, 500.0);
  EXPECT_DOUBLE_EQ(waits.back(), 500.0);
  EXPECT_GE(schedule.total_seconds(), 5000.0);

  // The default deadline: the total of the draws reaches 30 s.
  waits.clear();
  next = draws.size();
  KafkaRetrySchedule standard(KafkaRetryPolicy{}, &hooks);
  while (standard.wait_after_failure()) {
  }
  EXPECT_GE(standard.total_seconds(), 30.0);
  double waited = 0;
  for (const double w : waits) waited += w;
  EXPECT_LT(waited, 30.0);
}

// The deadline counts from the operation's start, attempts included: against a
// broker whose every attempt lasts a 10-second time-out, the third attempt ends
// past 30 s and is the last (the draws alone would allow five).
TEST(KafkaRetry, TheDeadlineCountsTheAttemptsToo) {
  double clock = 1000;
  KafkaClientHooks hooks;
  hooks.now = [&] { return clock; };
  hooks.sleep = [&](double s) { clock += s; };
  hooks.uniform = [] { return 0.999999; };
  int attempts = 0;
  const std::function<KafkaResult<int>()> attempt = [&]() -> KafkaResult<int> {
    ++attempts;
    clock += 10;
    return std::unexpected(KafkaClientError::connection("timed out"));
  };
  const auto result = kafka_with_retries<int>(KafkaRetryPolicy{}, &hooks, attempt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), KafkaClientError::Kind::Retries);
  EXPECT_EQ(attempts, 3);
  EXPECT_LT(clock - 1000, 31.0);

  // Attempts that fail at once: the draws' total still ends it.
  attempts = 0;
  const std::function<KafkaResult<int>()> quick = [&]() -> KafkaResult<int> {
    ++attempts;
    return std::unexpected(KafkaClientError::connection("refused"));
  };
  EXPECT_FALSE(kafka_with_retries<int>(KafkaRetryPolicy{}, &hooks, quick));
  EXPECT_EQ(attempts, 5);
}

}  // namespace
}  // namespace nilvo
