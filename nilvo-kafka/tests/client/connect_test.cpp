#include "nilvo-kafka/src/client/client.hpp"
#include "nilvo-kafka/src/client/sasl.hpp"
#include "nilvo-kafka/src/client/tls.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-kafka/tests/broker/brokers.hpp"

#include <gtest/gtest.h>


namespace nilvo {
namespace {

using testing::fake_broker;
using testing::mock_broker;
using testing::TestClock;

using testing::settings_for;

std::string fake(int port) { return "127.0.0.1:" + std::to_string(port); }

TEST(KafkaConnect, ListsTheMockClustersTopicsWithTwoMetadataRequests) {
  NILVO_NEED_MOCK_BROKER();
  ASSERT_EQ(mock_broker().command("topic connect_b 3"), "ok");
  ASSERT_EQ(mock_broker().command("topic connect_a 1"), "ok");
  TestClock clock;
  auto connected = connect_and_list_topics(settings_for(mock_broker().bootstrap(), clock));
  ASSERT_TRUE(connected) << connected.error().display();
  const auto& topics = connected->second;
  const auto find = [&](std::string_view name) -> const KafkaTopic* {
    for (const auto& t : topics)
      if (t.name == name) return &t;
    return nullptr;
  };
  ASSERT_NE(find("connect_b"), nullptr);
  EXPECT_EQ(find("connect_b")->partitions, (std::vector<std::int32_t>{0, 1, 2}));
  ASSERT_NE(find("connect_a"), nullptr);
  EXPECT_EQ(find("connect_a")->partitions, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(clock.requests, (std::vector<std::int16_t>{kafka_api::api_versions, kafka_api::metadata, kafka_api::metadata}));
  EXPECT_TRUE(clock.waits.empty());
}

TEST(KafkaConnect, KeepsInternalTopicsDropsErroredOnesAndSortsPartitions) {
  NILVO_NEED_FAKE_BROKER();
  TestClock clock;
  auto connected = connect_and_list_topics(settings_for(fake(fake_broker().port()), clock, "topics"));
  ASSERT_TRUE(connected) << connected.error().display();
  const auto& topics = connected->second;
  ASSERT_EQ(topics.size(), 3u);
  EXPECT_EQ(topics[0].name, "b");
  EXPECT_EQ(topics[0].partitions, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(topics[1].name, "__consumer_offsets");
  EXPECT_EQ(topics[2].name, "a");
  EXPECT_TRUE(topics[2].partitions.empty());
  // The all-topics answer asked for a 250 ms throttle: waited, not counted as a failure.
  EXPECT_EQ(clock.waits, (std::vector<double>{0.25}));

  TestClock empty_clock;
  auto empty = connect_and_list_topics(settings_for(fake(fake_broker().port()), empty_clock, "empty"));
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_TRUE(empty->second.empty());
}

TEST(KafkaConnect, RefusesAnAnnouncedFrameOfTwoHundredMebibytes) {
  NILVO_NEED_FAKE_BROKER();
  TestClock clock;
  auto connected = connect_and_list_topics(settings_for(fake(fake_broker().port()), clock, "huge"));
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().display(),
            "Invalid response: Message too large, limit is 104857600 bytes but got 209715200 bytes");
}

TEST(KafkaConnect, RefusedPortRetriesUntilTheRunningTotalReachesTheDeadline) {

  const int port = testing::closed_port();
  ASSERT_GT(port, 0);
  TestClock clock;
  clock.draws = {0.5, 0.5};
  auto connected = connect_and_list_topics(settings_for(fake(port), clock));
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().display(),
            "All retries failed: Retry exceeded deadline. Source: Connection error: error connecting to broker "
            "\"127.0.0.1:" + std::to_string(port) + "\": Connection refused");
  ASSERT_GE(clock.waits.size(), 3u);
  EXPECT_DOUBLE_EQ(clock.waits[0], 0.1);
  EXPECT_DOUBLE_EQ(clock.waits[1], 0.2);
  EXPECT_DOUBLE_EQ(clock.waits[2], 0.35);
  EXPECT_TRUE(clock.requests.empty());
}

TEST(KafkaSasl, ScramClientReproducesTheRfcExchange) {
  // RFC 7677, section 3.
  KafkaSasl sasl{KafkaSaslMechanism::ScramSha256, "user", "pencil"};
  ScramClient scram(sasl, "rOprNGfwEbeRWgbNEkqO");
  EXPECT_EQ(scram.client_first(), "n,,n=user,r=rOprNGfwEbeRWgbNEkqO");
  auto final_message = scram.client_final("r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096");
  ASSERT_TRUE(final_message) << final_message.error();
  EXPECT_EQ(*final_message,
            "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
  EXPECT_EQ(scram.check_server_final("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="), "");
  EXPECT_EQ(scram.check_server_final("v=7rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="), "the server signature does not match");

  // A nonce that does not extend ours, and iteration counts out of bounds.
  for (const char* server_first : {"r=other,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
                                   "r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4095",
                                   "r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=1000001"}) {
    ScramClient again(sasl, "rOprNGfwEbeRWgbNEkqO");
    auto refused = again.client_final(server_first);
    ASSERT_FALSE(refused) << server_first;
    EXPECT_EQ(refused.error().find("pencil"), std::string::npos);
  }
}

TEST(KafkaSasl, AuthenticatesWithEachMechanismAndNeverShowsThePassword) {
  NILVO_NEED_FAKE_BROKER();
  struct Case {
    KafkaSaslMechanism mechanism;
    std::string password;
    std::string scenario;
    std::string error;  // empty: connects
  };
  const std::string secret = "wonderland-secret";
  const Case cases[] = {
      {KafkaSaslMechanism::Plain, secret, "", ""},
      {KafkaSaslMechanism::ScramSha256, secret, "", ""},
      {KafkaSaslMechanism::ScramSha512, secret, "", ""},
      {KafkaSaslMechanism::Plain, "wrong-horse", "",
       "Connection error: Sasl handshake failed: SaslAuthenticationFailed: Authentication failed: invalid password '***' "
       "for alice"},
      {KafkaSaslMechanism::ScramSha256, "wrong-horse", "", "Connection error: Sasl handshake failed: SaslAuthenticationFailed"},
      {KafkaSaslMechanism::ScramSha512, secret, "badsig",
       "Connection error: Sasl handshake failed: the server signature does not match"},
  };
  for (const Case& c : cases) {
    TestClock clock;
    KafkaClientSettings s = settings_for(fake(fake_broker().port()), clock, c.scenario);
    s.sasl = KafkaSasl{c.mechanism, "alice", c.password};
    EXPECT_EQ(describe_settings(s).find(c.password), std::string::npos);
    auto connected = connect_and_list_topics(std::move(s));
    if (c.error.empty()) {
      EXPECT_TRUE(connected) << connected.error().display();
      continue;
    }
    ASSERT_FALSE(connected) << c.scenario;
    const std::string text = connected.error().display();
    EXPECT_TRUE(text.starts_with(c.error)) << text;
    EXPECT_EQ(text.find("wrong-horse"), std::string::npos) << text;
    EXPECT_EQ(text.find(c.password), std::string::npos) << text;
    EXPECT_TRUE(clock.waits.empty()) << "a refused login is not retried";
  }
}

TEST(KafkaTls, ChecksTheChainAndTheHostName) {
  NILVO_NEED_FAKE_BROKER();
  EXPECT_GT(kafka_builtin_root_count(), 100u);
  struct Case {
    int port;
    bool test_ca;
    std::string error;  // empty: connects
  };
  const Case cases[] = {
      {fake_broker().tls_port(), false, "certificate verification failed"},
      {fake_broker().tls_port(), true, ""},
      {fake_broker().other_tls_port(), true, "certificate verification failed"},
  };
  for (const Case& c : cases) {
    TestClock clock;
    KafkaClientSettings s = settings_for(fake(c.port), clock);
    s.tls = c.test_ca ? kafka_tls_with_test_ca(fake_broker().ca_file()) : kafka_tls();
    ASSERT_NE(s.tls, nullptr);
    auto connected = connect_and_list_topics(std::move(s));
    if (c.error.empty()) {
      EXPECT_TRUE(connected) << connected.error().display();
      continue;
    }
    ASSERT_FALSE(connected);
    EXPECT_NE(connected.error().display().find(c.error), std::string::npos) << connected.error().display();
    EXPECT_TRUE(clock.waits.empty()) << "a refused certificate is not retried";
  }
}

}  // namespace
}  // namespace nilvo
