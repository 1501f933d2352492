#include "nilvo-kafka/src/adapter/adapter.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-kafka/tests/broker/brokers.hpp"

#include <gtest/gtest.h>


namespace nilvo {
namespace {

using testing::fake_broker;
using testing::mock_broker;
using testing::TestClock;

// The same kind and the same value.
::testing::AssertionResult same(const std::optional<Value>& got, const Value& want) {
  std::string shown_want;
  display_value(want, shown_want);
  if (!got) return ::testing::AssertionFailure() << "none, wanted " << shown_want;
  std::string shown_got;
  display_value(*got, shown_got);
  if (got->tag() != want.tag() || !values_equal(*got, want))
    return ::testing::AssertionFailure() << shown_got << ", wanted " << shown_want;
  return ::testing::AssertionSuccess();
}

TEST(KafkaTarget, ReadsTheFormsAndRefusesTheRest) {
  struct Case {
    std::string target;
    std::vector<std::string> brokers;  // empty: refused
    std::string error;
  };
  const std::string usage = " (expected kafka://HOST:PORT[,HOST:PORT…][?topics=…&from=…&until=…])";
  const Case cases[] = {
      {"kafka://b1:9092,b2:9092/", {"b1:9092", "b2:9092"}, ""},
      {"kafka:b1:9092,b2:9092", {"b1:9092", "b2:9092"}, ""},
      {"kafka://h:9092/x", {"h:9092/x"}, ""},
      {"kafka://h:9092//?tls=0", {"h:9092"}, ""},
      {"kafka://a@b@c:9092", {"c:9092"}, ""},
      {"kafka://", {}, "kafka target: kafka://" + usage},
      {"kafka://u:p@", {}, "kafka target: kafka://u:***@" + usage},
      {"redis://h", {}, "kafka target: redis://h" + usage},
      {"kafka://u:p@b:9092?sasl=PLAIN", {}, "kafka target: sasl=PLAIN: expected scram-sha-256, scram-sha-512, or plain" + usage},
      {"kafka://b:9092?from=x&from=1", {}, "kafka target: from=x: not an instant or epoch millis" + usage},
  };
  for (const Case& c : cases) {
    auto parsed = parse_kafka_target(c.target);
    if (c.brokers.empty()) {
      ASSERT_FALSE(parsed) << c.target;
      EXPECT_EQ(parsed.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(parsed) << c.target << ": " << parsed.error().message();
    EXPECT_EQ(parsed->brokers, c.brokers) << c.target;
    EXPECT_FALSE(parsed->sasl) << c.target;
  }

  auto plain_user = parse_kafka_target("kafka://u@b:9092?sasl=bogus");
  ASSERT_TRUE(plain_user);  // no credentials: sasl is not read
  EXPECT_FALSE(plain_user->sasl);
  auto decoded = parse_kafka_target("kafka://u:p%40x:y@b:9092");
  ASSERT_TRUE(decoded && decoded->sasl);
  EXPECT_EQ(decoded->sasl->user, "u");
  EXPECT_EQ(decoded->sasl->password, "p@x:y");
  EXPECT_EQ(decoded->sasl->mechanism, KafkaSaslMechanism::ScramSha256);
  EXPECT_EQ(decode_userinfo("a+b%2Bc%zz%4"), "a+b+c%zz%4");
  EXPECT_EQ(parse_kafka_target("kafka://u:p@b:1?sasl=plain")->sasl->mechanism, KafkaSaslMechanism::Plain);
  EXPECT_EQ(parse_kafka_target("kafka://u:p@b:1?sasl=scram-sha-512")->sasl->mechanism, KafkaSaslMechanism::ScramSha512);

  for (const auto& [query, tls] : std::initializer_list<std::pair<std::string, bool>>{
           {"tls=0", false}, {"tls=false", true}, {"tls=", true}, {"tls=1", true}, {"tlsx=1", false}, {"", false}}) {
    auto parsed = parse_kafka_target("kafka://b:9092?" + query);
    ASSERT_TRUE(parsed) << query;
    EXPECT_EQ(parsed->tls, tls) << query;
  }
  auto topics = parse_kafka_target("kafka://b:9092?topics=a,,b&internal=");
  ASSERT_TRUE(topics && topics->topics);
  EXPECT_EQ(*topics->topics, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(topics->internal);
  EXPECT_EQ(*parse_kafka_target("kafka://b:9092?topics=")->topics, (std::vector<std::string>{""}));
  EXPECT_FALSE(parse_kafka_target("kafka://b:9092?internal=0")->internal);
}

TEST(KafkaTarget, WindowBounds) {
  struct Case {
    std::string query;
    std::optional<KafkaBound> bound;
    std::string error;
  };
  const Case cases[] = {
      {"from=0", KafkaBound{0, 0}, ""},
      {"from=-1", KafkaBound{-1, 999000000}, ""},
      {"from=+1500", KafkaBound{1, 500000000}, ""},
      {"from=-9223372036854775808", KafkaBound{-9223372036854776, 192000000}, ""},
      {"from=2024-01-01T00:00:00+02:00", KafkaBound{1704060000, 0}, ""},
      {"From=1", std::nullopt, ""},
      {"from=", std::nullopt, "from=: not an instant or epoch millis"},
      {"from=+", std::nullopt, "from=+: not an instant or epoch millis"},
      {"from=+-1", std::nullopt, "from=+-1: not an instant or epoch millis"},
      {"from=9223372036854775808", std::nullopt, "from=9223372036854775808: not an instant or epoch millis"},
      {"from=x&from=1", std::nullopt, "from=x: not an instant or epoch millis"},
  };
  for (const Case& c : cases) {
    auto bound = parse_window_bound(c.query, "from");
    if (!c.error.empty()) {
      ASSERT_FALSE(bound) << c.query;
      EXPECT_EQ(bound.error(), c.error);
      continue;
    }
    ASSERT_TRUE(bound) << c.query << ": " << bound.error();
    EXPECT_EQ(*bound, c.bound) << c.query;
  }
}

TEST(KafkaTopics, FilterAndOrder) {
  const auto names = [](const std::vector<KafkaTopic>& topics) {
    std::vector<std::string> out;
    for (const auto& t : topics) out.push_back(t.name);
    return out;
  };
  const std::vector<KafkaTopic> listed = {{"b", {0}}, {"a", {0}}, {"ab", {0}}, {"__x", {0}}, {"", {0}}};
  struct Case {
    std::optional<std::vector<std::string>> wanted;
    bool internal;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {std::nullopt, false, {"", "a", "ab", "b"}},
      {std::vector<std::string>{"a", "", "b"}, false, {"", "a", "b"}},
      {std::vector<std::string>{"missing"}, false, {}},
      {std::vector<std::string>{"__x"}, false, {}},
      {std::vector<std::string>{"__x"}, true, {"__x"}},
  };
  for (const Case& c : cases) {
    auto shown = filter_topics(listed, c.wanted, c.internal);
    sort_topics(shown);
    EXPECT_EQ(names(shown), c.shown);
  }
}

class KafkaSource : public ::testing::Test {
 protected:
  void SetUp() override { take_source_error(); }
  void TearDown() override { take_source_error(); }

  static std::shared_ptr<const KafkaAdapter> open(const std::string& query, TestClock* clock = nullptr) {
    auto opened = KafkaAdapter::open("kafka://" + mock_broker().bootstrap() + "?" + query, [&](KafkaClientSettings& s) {
      if (clock != nullptr) s.hooks = clock->hooks();
    });
    EXPECT_TRUE(opened) << opened.error().message();
    return opened ? *opened : nullptr;
  }
  static void seed() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* line : {"topic msg_t 2", "topic customers 1", "topic customer 1", "topic owner 1", "topic ref_orders 1",
                             "topic bound_t 1"})
      ASSERT_EQ(mock_broker().command(line), "ok");
    for (const char* line : {
             "produce msg_t 0 none 2000 k1 {\"a\":1}",
             "produce msg_t 0 none 3000 same 7",
             "produce msg_t 0 none 5000 %FF %20[1",
             "produce msg_t 1 none 2000 k2 [1,{\"b\":2}] offset=hidden trace=abc",
             "produce msg_t 1 none 1000 same -",
             "produce customers 0 none 1000 c1 {\"v\":1}",
             "produce customers 0 none 4000 c1 {\"v\":2}",
             "produce customer 0 none 1000 c2 {\"v\":3}",
             "produce owner 0 none 1000 o1 {\"v\":4}",
             "produce ref_orders 0 none 1000 r1 {\"customer_id\":\"c1\",\"other\":\"c2\",\"owner\":\"o1\"}",
             "produce ref_orders 0 none 1000 r2 {\"customer_id\":\"c2\"}",
             "produce bound_t 0 none 1000 a aaaa",
             "produce bound_t 0 none 1000 b bbbb",
         })
      mock_broker().command(line);
    ASSERT_EQ(mock_broker().command("flush"), "ok");
  }

  static NodeId topic(const KafkaAdapter& a, std::string_view name) {
    for (NodeId id : a.children(a.root()))
      if (a.name(id) == name) return id;
    ADD_FAILURE() << "no topic " << name;
    return 0;
  }
};

TEST_F(KafkaSource, MessagesFormOneTimelineWithTheirPayloadsAndAttributes) {
  NILVO_NEED_MOCK_BROKER();
  seed();
  auto a = open("topics=msg_t,nope");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->children(a->root()).size(), 1u);
  const NodeId t = topic(*a, "msg_t");
  EXPECT_EQ(a->traits(t), (std::vector<std::string>{"topic"}));
  EXPECT_TRUE(same(a->metadata(t, "partitions"), Value::integer(2)));
  const std::vector<NodeId> m = a->children(t);
  ASSERT_EQ(m.size(), 5u);
  std::vector<std::string> paths;
  for (NodeId id : m) paths.push_back(a->node_path(id));
  EXPECT_EQ(paths, (std::vector<std::string>{"/msg_t/same", "/msg_t/k1", "/msg_t/k2", "/msg_t/same", "/msg_t/@p0:2"}));

  // A null value: Null, no children.
  EXPECT_TRUE(same(a->default_value(m[0]), Value::null()));
  EXPECT_TRUE(a->children(m[0]).empty());
  EXPECT_TRUE(same(a->metadata(m[0], "partition"), Value::integer(1)));
  EXPECT_TRUE(same(a->metadata(m[0], "ts"), Value::instant(Instant{1, 0, std::nullopt})));
  // {"a":1}
  EXPECT_EQ(a->default_value(m[1]), std::nullopt);
  EXPECT_TRUE(same(a->property(m[1], "a"), Value::integer(1)));
  ASSERT_EQ(a->children(m[1]).size(), 1u);
  const NodeId member = a->children(m[1])[0];
  EXPECT_EQ(a->name(member), "a");
  EXPECT_TRUE(same(a->default_value(member), Value::integer(1)));
  EXPECT_EQ(a->node_path(member), "/msg_t/k1/a");
  EXPECT_EQ(a->reference_label(m[1]), "msg_t");
  // [1,{"b":2}] and its headers.
  const std::vector<NodeId> items = a->children(m[2]);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(a->name(items[0]), std::nullopt);
  EXPECT_TRUE(same(a->default_value(items[0]), Value::integer(1)));
  ASSERT_EQ(a->children(items[1]).size(), 1u);
  EXPECT_EQ(a->name(a->children(items[1])[0]), "b");
  EXPECT_EQ(a->node_path(items[1]), "/msg_t/k2");
  EXPECT_TRUE(same(a->metadata(m[2], "offset"), Value::integer(0)));
  EXPECT_TRUE(same(a->metadata(m[2], "trace"), Value::text("abc")));
  EXPECT_TRUE(same(a->metadata(m[2], "topic"), Value::text("msg_t")));
  EXPECT_EQ(a->metadata(m[2], "missing"), std::nullopt);
  // "7" stays text; " [1" stays text with its space; a key that is not UTF-8 is dropped.
  EXPECT_TRUE(same(a->default_value(m[3]), Value::text("7")));
  EXPECT_TRUE(same(a->default_value(m[4]), Value::text(" [1")));
  EXPECT_EQ(a->name(m[4]), std::nullopt);
  EXPECT_EQ(a->metadata(m[4], "key"), std::nullopt);
  EXPECT_EQ(a->traits(m[4]), (std::vector<std::string>{"message"}));
  EXPECT_EQ(a->children_named(t, "same").size(), 2u);
  EXPECT_EQ(take_source_error(), std::nullopt);

  // The window: from inclusive, until exclusive.
  auto windowed = open("topics=msg_t&from=2000&until=1970-01-01T00:00:03Z");
  ASSERT_TRUE(windowed);
  std::vector<std::optional<std::string>> kept;
  for (NodeId id : windowed->children(topic(*windowed, "msg_t"))) kept.push_back(windowed->name(id));
  EXPECT_EQ(kept, (std::vector<std::optional<std::string>>{"k1", "k2"}));
}

TEST_F(KafkaSource, MembersFollowToTheLatestMessageOfTheNamedTopic) {
  NILVO_NEED_MOCK_BROKER();
  seed();
  auto a = open("");
  ASSERT_TRUE(a);
  const std::vector<NodeId> orders = a->children(topic(*a, "ref_orders"));
  ASSERT_EQ(orders.size(), 2u);
  const auto target = [&](std::optional<NodeId> id) { return id ? a->node_path(*id) : std::string("none"); };
  auto c1 = a->resolve(orders[0], "customer_id", std::nullopt);
  EXPECT_EQ(target(c1), "/customers/c1");
  ASSERT_TRUE(c1);
  EXPECT_TRUE(same(a->property(*c1, "v"), Value::integer(2)));  // the later of the two
  EXPECT_EQ(target(a->resolve(orders[1], "customer_id", std::nullopt)), "/customer/c2");
  EXPECT_EQ(target(a->resolve(orders[0], "owner", std::nullopt)), "/owner/o1");
  EXPECT_EQ(target(a->resolve(orders[0], "other", std::string_view("customer"))), "/customer/c2");
  EXPECT_EQ(target(a->resolve(orders[1], "customer_id", std::string_view("customers"))), "none");
  EXPECT_EQ(target(a->resolve(orders[0], "missing_id", std::nullopt)), "none");

  // Outside the window the message is not there to be found.
  auto early = open("until=2000");
  ASSERT_TRUE(early);
  auto first = early->resolve(early->children(topic(*early, "ref_orders"))[0], "customer_id", std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_TRUE(same(early->property(*first, "v"), Value::integer(1)));
}

TEST_F(KafkaSource, AFailedPartitionLeavesTheTopicToBeFetchedAgain) {
  NILVO_NEED_FAKE_BROKER();
  TestClock clock;
  auto opened = KafkaAdapter::open("kafka://127.0.0.1:" + std::to_string(fake_broker().port()),
                                   [&](KafkaClientSettings& s) {
                                     s.client_id = "threeparts";
                                     s.hooks = clock.hooks();
                                   });
  ASSERT_TRUE(opened) << opened.error().message();
  const KafkaAdapter& a = **opened;
  const NodeId t = a.children(a.root()).at(0);
  for (int round = 0; round < 2; ++round) {
    clock.requests.clear();
    EXPECT_TRUE(a.children(t).empty());
    const auto error = take_source_error();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("kafka: reading topic t: kafka: t/1: Server error UnknownTopicOrPartition")) << *error;
    EXPECT_GE(std::count(clock.requests.begin(), clock.requests.end(), kafka_api::list_offsets), 3);
  }
}

TEST_F(KafkaSource, TheByteBoundAnswersEmpty) {
  NILVO_NEED_MOCK_BROKER();
  seed();
  auto a = open("topics=bound_t");
  ASSERT_TRUE(a);
  a->set_topic_byte_limit(5);
  EXPECT_TRUE(a->children(topic(*a, "bound_t")).empty());
  EXPECT_EQ(take_source_error(),
            "kafka: reading topic bound_t: kafka: bound_t: records exceed 5 bytes; narrow the mount with topics=");
  a->set_topic_byte_limit(2 * kafka_message_slot + 10);
  EXPECT_EQ(a->children(topic(*a, "bound_t")).size(), 2u);
}

TEST_F(KafkaSource, AClosedPortFailsTheOpenAfterTheDeadline) {
  const int port = testing::closed_port();
  ASSERT_GT(port, 0);
  TestClock clock;
  auto opened = KafkaAdapter::open("kafka://u:hunter2@127.0.0.1:" + std::to_string(port),
                                   [&](KafkaClientSettings& s) { s.hooks = clock.hooks(); });
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(),
            "kafka: All retries failed: Retry exceeded deadline. Source: Connection error: error connecting to broker "
            "\"127.0.0.1:" + std::to_string(port) + "\": Connection refused");
  double total = 0;
  for (double w : clock.waits) total += w;
  EXPECT_GT(total, 10.0);
}

}  // namespace
}  // namespace nilvo
