// The CloudWatch Logs source: targets and windows; the signed calls, paging
// and failures against a loopback fake of the JSON 1.1 API that checks every
// signature with botocore; events, groups and the tree against moto's
// server.

#include "nilvo-cwlogs/src/adapter/adapter.hpp"
#include "nilvo-cwlogs/src/events/events.hpp"
#include "nilvo-cwlogs/src/target/target.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/source/loopback_child.hpp"
#include "nilvo-logs/tests/support/shown.hpp"

#include "nilvo-engine/src/source/paging/paging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace nilvo {
namespace {

using testing::shown;

const std::string kUsage =
    " (expected cwl:[GROUP]?since=1h&filter=…&limit=N; a mount must be bounded — give it since= and/or limit=)";
constexpr std::int64_t kNow = 1714557600;  // 2024-05-01T10:00:00Z

void set_credentials(const char* key = "AK", const char* secret = "SK") {
  ::setenv("AWS_ACCESS_KEY_ID", key, 1);
  ::setenv("AWS_SECRET_ACCESS_KEY", secret, 1);
  ::unsetenv("AWS_SESSION_TOKEN");
  ::setenv("AWS_REGION", "us-east-1", 1);
}

std::string failure_of(const std::string& target, std::uint64_t body_limit = response_text_limit,
                       std::uint64_t page_limit = log_listing_page_limit) {
  auto opened = CwlAdapter::open(target, body_limit, page_limit);
  return opened ? "opened" : opened.error().message();
}

TEST(CwlTargets, GroupsWindowsAndRefusals) {
  const std::pair<const char*, std::optional<std::string>> groups[] = {
      {"cwl:grp?limit=1", "grp"},
      {"cwl://grp?limit=1", "grp"},
      {"cwl:////grp?limit=1", "grp"},
      {"cloudwatch://grp?limit=1", "grp"},
      {"cwl:/aws/lambda/fn?limit=1", "/aws/lambda/fn"},
      {"cwl:///aws/lambda/fn?limit=1", "/aws/lambda/fn"},
      {"cwl:a%2Fb?limit=1", "a%2Fb"},
      {"cwl:?since=1h", std::nullopt},
  };
  for (const auto& [target, group] : groups) {
    auto parsed = parse_cwl_target(target, kNow);
    ASSERT_TRUE(parsed.has_value()) << target;
    EXPECT_EQ(parsed->window.group, group) << target;
  }
  const std::pair<const char*, std::string> refused[] = {
      {"cwl:grp", "cwl:grp: unbounded — a busy group holds more events than you want to snapshot"},
      {"cwl:", "cwl:: unbounded — a busy group holds more events than you want to snapshot"},
      {"cwl:?", "cwl:?: unbounded — a busy group holds more events than you want to snapshot"},
      {"cwl:grp?until=2024-05-01T00:00:00Z",
       "cwl:grp?until=2024-05-01T00:00:00Z: unbounded — a busy group holds more events than you want to snapshot"},
      {"cwl:g?since=1w", "since=1w: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"cwl:g?since=1H", "since=1H: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"cwl:g?since=abc&limit=xyz", "since=abc: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"cwl:g?since=-9223372036854775s", "since=-9223372036854775s: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"cwl:g?limit=x", "limit=x: not a number"},
      {"cwl:g?limit=-5", "limit=-5: not a number"},
      {"cwl:g?limit=1&region=evil.example/x", "region=evil.example/x: not a region name"},
      {"cwl:g?limit=1&endpoint=http://10.0.0.1/", "endpoint=http://10.0.0.1/: must be https (http only to a loopback host)"},
      {"logs:g?limit=1", "logs:g?limit=1"},
  };
  for (const auto& [target, text] : refused) {
    auto parsed = parse_cwl_target(target, kNow);
    ASSERT_FALSE(parsed.has_value()) << target;
    EXPECT_EQ(parsed.error().message(), "cwlogs target: " + text + kUsage) << target;
  }
  const std::tuple<const char*, std::optional<std::int64_t>, std::optional<std::int64_t>> windows[] = {
      {"cwl:g?since=+2h", kNow * 1000 - 7'200'000, std::nullopt},
      {"cwl:g?since=-1h", kNow * 1000 + 3'600'000, std::nullopt},
      {"cwl:g?since=2024-05-01T10:00:00.123456Z&until=2024-05-01", kNow * 1000 + 123, 1714521600000},
      {"cwl:g?limit=0&until=1969-12-31T23:59:59.999Z", std::nullopt, -1},
  };
  for (const auto& [target, since, until] : windows) {
    auto parsed = parse_cwl_target(target, kNow);
    ASSERT_TRUE(parsed.has_value()) << target;
    EXPECT_EQ(parsed->window.since, since) << target;
    EXPECT_EQ(parsed->window.until, until) << target;
  }
  EXPECT_EQ(parse_cwl_target("cwl:g?limit=+5&filter=%22ERROR%22", kNow)->window.filter, "\"ERROR\"");

  ::unsetenv("AWS_ACCESS_KEY_ID");
  ::unsetenv("AWS_SECRET_ACCESS_KEY");
  ::setenv("HOME", "/nonexistent", 1);
  EXPECT_EQ(failure_of("cwl:g?since=abc"), "cwlogs target: since=abc: not a duration (30m, 1h, 2d) or an ISO instant" + kUsage);
  EXPECT_EQ(failure_of("cwl:g?limit=1"), "cloudwatch: no AWS credentials (env AWS_ACCESS_KEY_ID/… or ~/.aws/credentials)");
}

TEST(CwlEvents, ConversionRules) {
  auto event = [](const std::string& json) {
    auto doc = read_json_strict(json);
    EXPECT_TRUE(doc.has_value()) << json;
    return convert_event(*doc);
  };
  EXPECT_FALSE(event(R"({"timestamp":"1"})"));
  EXPECT_FALSE(event(R"({"timestamp":1.5})"));
  EXPECT_FALSE(event(R"({"timestamp":9223372036854775808})"));
  EXPECT_FALSE(event(R"({"message":"x"})"));
  auto early = event(R"({"timestamp":-1,"ingestionTime":1.5})");
  ASSERT_TRUE(early);
  EXPECT_EQ(format_instant(early->timestamp), "1969-12-31T23:59:59.999");
  EXPECT_FALSE(early->received);
  EXPECT_EQ(early->message, "");

  const std::tuple<const char*, std::optional<std::string>, bool> messages[] = {
      {R"("  hello \n")", "  hello", false},
      {R"("{broken")", "{broken", false},
      {R"(" {\"level\":\"INFO\",\"message\":\"done\"} ")", std::nullopt, true},
      {R"("[1,2]")", std::nullopt, true},
      {R"("[1] x")", "[1] x", false},
      {R"("   ")", "", false},
  };
  for (const auto& [message, text, json] : messages) {
    auto converted = event(std::string(R"({"timestamp":1,"message":)") + message + "}");
    ASSERT_TRUE(converted) << message;
    EXPECT_EQ(converted->message, text) << message;
    EXPECT_EQ(converted->message_json.has_value(), json) << message;
  }
  EXPECT_EQ(group_short_name("/aws/lambda/fn"), "fn");
  EXPECT_EQ(group_short_name("a/b/"), "b");
  EXPECT_EQ(group_short_name("///"), "///");
  EXPECT_EQ(group_short_name("plain"), "plain");
}

class CwlFake : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = std::make_unique<testing::LoopbackChild>("nilvo-cwlogs/tests/server/logs_fake.py");
    ASSERT_GT(fake_->port(), 0);
  }
  static void TearDownTestSuite() { fake_.reset(); }
  void SetUp() override {
    ASSERT_NE(fake_, nullptr);
    set_credentials();
    calls();
    take_source_error();
  }
  // The calls since the last one, each "Operation body".
  static std::vector<std::string> calls() {
    fake_->write_line("log");
    std::vector<std::string> out;
    auto log = read_json_document(fake_->read_line());
    if (!log || !log->is(DocumentKind::Array)) return out;
    for (const Document& call : log->as_array())
      out.push_back(std::string(call.as_array()[0].as_string()) + " " + std::string(call.as_array()[1].as_string()));
    return out;
  }
  static std::string target(const std::string& main, const std::string& options, const std::string& path = "/") {
    return "cwl:" + main + "?" + options + "&endpoint=" + fake_->endpoint() + path;
  }
  static std::shared_ptr<const CwlAdapter> open(const std::string& main, const std::string& options) {
    auto opened = CwlAdapter::open(target(main, options));
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static inline std::unique_ptr<testing::LoopbackChild> fake_;
};

TEST_F(CwlFake, BodiesArePagedAndSigned) {
  auto first = open("pages", "limit=25000&since=2024-05-01T10:00:00Z&until=2024-05-01T11:00:00Z&filter=ERROR");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->children(0).size(), 25000u);
  const std::string window = R"({"logGroupName":"pages","startTime":1714557600000,"endTime":1714561200000,"filterPattern":"ERROR",)";
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "FilterLogEvents " + window + R"("limit":10000})",
                         "FilterLogEvents " + window + R"("limit":10000,"nextToken":"10000"})",
                         "FilterLogEvents " + window + R"("limit":5000,"nextToken":"20000"})"}));
  auto zero = open("pages", "limit=0");
  ASSERT_NE(zero, nullptr);
  EXPECT_TRUE(zero->children(0).empty());
  EXPECT_EQ(calls(), std::vector<std::string>{R"(FilterLogEvents {"logGroupName":"pages","limit":1})"});
  // Without a limit the pages run until no token comes; a session token is signed too.
  ::setenv("AWS_SESSION_TOKEN", "session-token", 1);
  auto whole = open("pages", "since=1h");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->children(0).size(), 25000u);
  const auto sent = calls();
  ASSERT_EQ(sent.size(), 3u);
  for (const std::string& call : sent) EXPECT_TRUE(call.starts_with("FilterLogEvents {")) << call;
}

TEST_F(CwlFake, FailuresAreWorded) {
  EXPECT_EQ(failure_of(target("fail400", "limit=1")),
            "cloudwatch: FilterLogEvents: " + fake_->endpoint() + "/: status code 400");
  EXPECT_EQ(failure_of(target("notjson", "limit=1")), "cloudwatch: FilterLogEvents: trailing characters at line 1 column 5");
  EXPECT_EQ(failure_of(target("big", "limit=1"), 200),
            "cloudwatch: FilterLogEvents: the response body exceeds 268435456 bytes");
  EXPECT_EQ(failure_of(target("repeat", "since=1h")), "cloudwatch: FilterLogEvents: the service repeated its nextToken");
  EXPECT_EQ(failure_of(target("", "since=1h", "/repeat")),
            "cloudwatch: DescribeLogGroups: the service repeated its nextToken");
  // Tokens taking turns repeat too; ever new ones end at the page bound.
  EXPECT_EQ(failure_of(target("", "since=1h", "/alternate")),
            "cloudwatch: DescribeLogGroups: the service repeated its nextToken");
  const std::uint64_t saved = listing_page_bound;
  listing_page_bound = 30;
  EXPECT_EQ(failure_of(target("endless", "since=1h")), "cloudwatch: FilterLogEvents: more than 30 pages");
  listing_page_bound = saved;
  for (const std::string& call : calls()) EXPECT_FALSE(call.starts_with("!unsigned")) << call;
  // Ever new tokens on empty pages: the pages are bounded, and exactly that many asked.
  EXPECT_EQ(failure_of(target("fresh", "since=1h"), response_text_limit, 5),
            "cloudwatch: FilterLogEvents: more than 5 pages");
  EXPECT_EQ(calls().size(), 5u);
  EXPECT_EQ(failure_of(target("", "since=1h", "/fresh"), response_text_limit, 5),
            "cloudwatch: DescribeLogGroups: more than 5 pages");
  EXPECT_EQ(calls().size(), 5u);
  // Keys never reach a message.
  ::setenv("AWS_SESSION_TOKEN", "session-token", 1);
  const std::string failed = failure_of(target("fail400", "limit=1"));
  EXPECT_EQ(failed.find("AK"), std::string::npos);
  EXPECT_EQ(failed.find("session-token"), std::string::npos);
}

// Every event and listed group is charged its slot beside its bytes: a
// million empty ones in a small body pass a bound that counts the body alone,
// and are refused one slot short.
TEST_F(CwlFake, EmptyElementsChargedTheirSlot) {
  const std::uint64_t saved = log_window_byte_limit;
  const std::uint64_t n = 1000000;
  const std::uint64_t events = 3 * n + 12 + n * cwl_event_slot;  // {"events":[{},…]}
  const std::uint64_t groups = 3 * n + 15 + n * cwl_group_slot;  // {"logGroups":[{},…]}
  log_window_byte_limit = events - 1;
  EXPECT_EQ(failure_of(target("empties", "since=1h")),
            "cloudwatch: FilterLogEvents: the window holds more than " + std::to_string(events - 1) +
                " bytes of events; narrow it with since=, filter= or limit=");
  log_window_byte_limit = events;
  EXPECT_EQ(failure_of(target("empties", "since=1h")), "opened");  // events without a timestamp are none, and fit
  log_window_byte_limit = groups - 1;
  EXPECT_EQ(failure_of(target("", "since=1h", "/empties")),
            "cloudwatch: DescribeLogGroups: the listing holds more than " + std::to_string(groups - 1) + " bytes");
  log_window_byte_limit = groups;
  EXPECT_EQ(failure_of(target("", "since=1h", "/empties")), "opened");
  log_window_byte_limit = saved;
  (void)calls();
}

TEST_F(CwlFake, OddEventsSortByTimeThenId) {
  auto odd = open("odd", "limit=100");
  ASSERT_NE(odd, nullptr);
  std::vector<std::string> texts;
  for (const NodeId id : odd->children(0)) texts.push_back(shown(odd->default_value(id)));
  EXPECT_EQ(texts, (std::vector<std::string>{"Text before 1970", "Text no id", "Text a", "Text b", "Text c"}));
  const NodeId first = odd->children(0)[0];
  EXPECT_EQ(shown(odd->property(first, "timestamp")), "Instant 1969-12-31T23:59:59.999");
  EXPECT_EQ(shown(odd->metadata(first, "received")), "none");
  EXPECT_EQ(shown(odd->metadata(odd->children(0)[2], "received")), "Instant 1970-01-01T00:00:00.007");
  EXPECT_EQ(shown(odd->metadata(first, "group")), "Text odd");
  EXPECT_EQ(shown(odd->metadata(first, "stream")), "Text s");
  EXPECT_EQ(shown(odd->metadata(first, "id")), "Text n");
  EXPECT_EQ(shown(odd->property(first, "logStream")), "Text s");
}

TEST_F(CwlFake, GroupsAreReadOnFirstEntryAndRetriedAfterAFailure) {
  auto account = open("", "limit=100");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"DescribeLogGroups {}", R"(DescribeLogGroups {"nextToken":"t2"})"}));
  const auto groups = account->children(0);
  std::vector<std::string> names;
  for (const NodeId id : groups) names.push_back(*account->name(id));
  EXPECT_EQ(names, (std::vector<std::string>{"flaky", "odd", "pages"}));
  EXPECT_EQ(account->traits(groups[0]), std::vector<std::string>{"group"});
  EXPECT_TRUE(account->children(groups[0]).empty());
  EXPECT_EQ(take_source_error(), "cwlogs: reading group flaky: cloudwatch: FilterLogEvents: " + fake_->endpoint() +
                                     "/: status code 400");
  const auto entries = account->children(groups[0]);
  EXPECT_EQ(entries.size(), 5u);
  EXPECT_EQ(account->children(groups[0]), entries);
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(take_source_error(), std::nullopt);
  EXPECT_EQ(account->node_path(entries[1]), "/flaky/entry[2]");
  EXPECT_EQ(account->traits(entries[1]), std::vector<std::string>{"entry"});
  EXPECT_EQ(shown(account->metadata(entries[1], "group")), "Text flaky");
}

// moto holds real groups, streams and events written through its API.
class CwlMoto : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    moto_ = std::make_unique<testing::LoopbackChild>("nilvo-cwlogs/tests/server/moto_logs.py");
    base_ = moto_->read_line();
  }
  static void TearDownTestSuite() { moto_.reset(); }
  void SetUp() override {
    ASSERT_GT(moto_->port(), 0) << base_;
    set_credentials("testing", "testing");
    take_source_error();
  }
  static std::shared_ptr<const CwlAdapter> open(const std::string& main, const std::string& options) {
    auto opened = CwlAdapter::open("cwl:" + main + "?" + options + "&endpoint=" + moto_->endpoint() + "/");
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static inline std::unique_ptr<testing::LoopbackChild> moto_;
  static inline std::string base_;
};

TEST_F(CwlMoto, AGroupsEventsMessagesAndFields) {
  auto app = open("app", "since=1h");
  ASSERT_NE(app, nullptr);
  const auto entries = app->children(0);
  ASSERT_EQ(entries.size(), 5u);
  std::vector<std::string> texts;
  for (const NodeId id : entries) texts.push_back(shown(app->default_value(id)));
  EXPECT_EQ(texts[0], "Text done");
  EXPECT_EQ(texts[1], "Text   hello");
  EXPECT_EQ(texts[4], "Text {broken");
  // The two events of one time are ordered by their ids.
  const auto id3 = app->metadata(entries[2], "id");
  const auto id4 = app->metadata(entries[3], "id");
  ASSERT_TRUE(id3 && id4);
  EXPECT_LT(id3->as_text(), id4->as_text());
  const NodeId json = texts[2] == "Text failed" ? entries[2] : entries[3];
  EXPECT_EQ(shown(app->property(json, "at")), "Instant 2024-05-01T10:00:00Z");
  EXPECT_EQ(shown(app->property(json, "day")), "Text 2024-05-01");
  EXPECT_EQ(shown(app->property(json, "level")), "Text ERROR");
  EXPECT_EQ(shown(app->property(json, "logStream")), "Text web-1");
  std::vector<std::string> names;
  const auto fields = app->children(json);
  for (const NodeId id : fields) names.push_back(app->name(id).value_or("-"));
  EXPECT_EQ(names, (std::vector<std::string>{"level", "logMessage", "at", "day", "tags"}));
  EXPECT_EQ(app->node_path(app->children(fields[4])[0]), json == entries[2] ? "/entry[3]/tags/" : "/entry[4]/tags/");
  EXPECT_TRUE(app->children(entries[4]).empty());
  EXPECT_EQ(shown(app->metadata(entries[0], "group")), "Text app");
  EXPECT_EQ(shown(app->metadata(entries[0], "stream")), "Text web-1");
  EXPECT_TRUE(app->metadata(entries[0], "received").has_value());
}

TEST_F(CwlMoto, EveryGroupByShortNameAndPagesPastOne) {
  auto account = open("", "since=1d");
  ASSERT_NE(account, nullptr);
  std::vector<std::string> names;
  const auto groups = account->children(0);
  for (const NodeId id : groups) names.push_back(*account->name(id));
  // Sorted by full name: ///, /aws/lambda/fn, /b/fn, a/b/, app, big.
  EXPECT_EQ(names, (std::vector<std::string>{"///", "fn", "fn", "b", "app", "big"}));
  const auto fn = account->children(groups[1]);
  ASSERT_EQ(fn.size(), 1u);
  EXPECT_EQ(shown(account->default_value(fn[0])), "Text in /aws/lambda/fn");
  EXPECT_EQ(account->node_path(fn[0]), "/fn/entry[1]");
  EXPECT_EQ(shown(account->metadata(account->children(groups[2])[0], "group")), "Text /b/fn");
  EXPECT_EQ(account->children(groups[5]).size(), 10'500u);
  EXPECT_EQ(take_source_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
