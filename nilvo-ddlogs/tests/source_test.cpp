// The Datadog Logs source against the loopback fake of the logs search API:
// targets, the request bodies byte for byte, paging, failures, events and
// the entry tree.

#include "nilvo-ddlogs/src/adapter/adapter.hpp"
#include "nilvo-ddlogs/src/events/events.hpp"
#include "nilvo-ddlogs/src/request/request.hpp"
#include "nilvo-ddlogs/src/target/target.hpp"

#include "nilvo-logs/src/service/service.hpp"
#include "nilvo-logs/tests/support/command_server.hpp"
#include "nilvo-logs/tests/support/shown.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace nilvo {
namespace {

using testing::shown;

// Ends the target errors checked below, both from parse_ddl_target and from DdlAdapter::open.
// Errors about the keys or the API come without it.
const std::string kUsage =
    " (expected ddl:?since=1h&query=…&limit=N; a mount must be bounded — give it since= and/or limit=)";

// The API key is padded with spaces so that a request can show it is sent trimmed. The environment
// belongs to the whole process, so a test that changes these variables has to call this again
// before it needs working keys.
void set_keys() {
  ::setenv("DD_API_KEY", " api-secret ", 1);
  ::setenv("DD_APP_KEY", "app-secret", 1);
  ::unsetenv("DD_SITE");
}

// Gives the error text, or "opened" when nothing failed, so an unexpected success shows as a text
// mismatch instead of reading an error that is not there. Opening already runs the search, so API
// failures come out here as well as target ones.
std::string failure_of(const std::string& target, std::uint64_t body_limit = response_text_limit) {
  auto opened = DdlAdapter::open(target, body_limit);
  return opened ? "opened" : opened.error().message();
}

// Parsing is tried first without any request, then through DdlAdapter::open to show which of
// several problems is reported.
TEST(DdlTargets, OptionsBoundsAndWhereTheKeysGo) {
  set_keys();
  // Each text is the middle of the message, between "ddlogs target: " and the usage. The first
  // three show that neither query= nor until= bounds a window; since= or limit= must be there.
  const std::pair<const char*, std::string> refused[] = {
      {"ddl:", "ddl:: unbounded — an org's indexes hold more logs than you want to snapshot"},
      {"ddl:?query=service:web", "ddl:?query=service:web: unbounded — an org's indexes hold more logs than you want to snapshot"},
      {"ddl:?until=2024-05-01T00:00:00Z",
       "ddl:?until=2024-05-01T00:00:00Z: unbounded — an org's indexes hold more logs than you want to snapshot"},
      {"ddl:?since=yesterday", "since=yesterday: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"ddl:?since=-1h", "since=-1h: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"ddl:?since=1h&limit=-1", "limit=-1: not a number"},
      {"ddl:?since=1h&limit=1e3", "limit=1e3: not a number"},
      {"ddl:?since=1h&limit=", "limit=: not a number"},
      {"ddl:?since=1h&site=@evil.example", "site=@evil.example: not a host name"},
      {"ddl:?since=1h&site=x/y", "site=x/y: not a host name"},
      {"ddl:?since=1h&site=x:1", "site=x:1: not a host name"},
      {"ddl:?since=1h&endpoint=http://10.0.0.1", "endpoint=http://10.0.0.1: must be https (http only to a loopback host)"},
      {"logs:?since=1h", "logs:?since=1h"},
  };
  for (const auto& [target, text] : refused) {
    auto parsed = parse_ddl_target(target);
    ASSERT_FALSE(parsed.has_value()) << target;
    EXPECT_EQ(parsed.error().message(), "ddlogs target: " + text + kUsage) << target;
  }
  for (const char* target : {"ddl:?since=1h", "ddl:since=1h", "ddl://?since=1h", "datadog:??since=1h"}) {
    auto parsed = parse_ddl_target(target);
    ASSERT_TRUE(parsed.has_value()) << target;
    EXPECT_EQ(ddl_from(parsed->window), "now-1h") << target;
    EXPECT_EQ(parsed->url, "https://api.datadoghq.com/api/v2/logs/events/search");
  }
  // An instant is passed on as it was written, so a bare date gains no time of day.
  EXPECT_EQ(ddl_from(parse_ddl_target("ddl:?since=2024-05-01")->window), "2024-05-01");
  // A leading plus is accepted, while the minus in limit=-1 is refused above.
  EXPECT_EQ(parse_ddl_target("ddl:?since=1h&limit=+20")->window.limit, 20u);
  // An empty site= still counts as given: it does not fall back to the default, and the host
  // becomes "api." with nothing after it.
  EXPECT_EQ(parse_ddl_target("ddl:?limit=1&site=")->url, "https://api./api/v2/logs/events/search");
  EXPECT_EQ(parse_ddl_target("ddl:?limit=1&site=datadoghq.eu")->url, "https://api.datadoghq.eu/api/v2/logs/events/search");
  ::setenv("DD_SITE", "us5.datadoghq.com", 1);
  // DD_SITE applies when the target names no site.
  EXPECT_EQ(parse_ddl_target("ddl:?limit=1")->url, "https://api.us5.datadoghq.com/api/v2/logs/events/search");
  ::setenv("DD_SITE", "evil.example/x", 1);
  // A site from the environment passes the same host name check, and the message words it as if it
  // had been written as site=.
  EXPECT_EQ(parse_ddl_target("ddl:?limit=1").error().message(),
            "ddlogs target: site=evil.example/x: not a host name" + kUsage);
  ::unsetenv("DD_SITE");

  // The target is checked before the keys, the API key before the other.
  ::setenv("DD_API_KEY", "   ", 1);
  // The API key is blank at this point too, so seeing the target's message proves the order.
  EXPECT_EQ(failure_of("ddl:?since=bad"),
            "ddlogs target: since=bad: not a duration (30m, 1h, 2d) or an ISO instant" + kUsage);
  // A key of spaces alone counts as missing.
  EXPECT_EQ(failure_of("ddl:?since=1h"), "datadog: no $DD_API_KEY in the environment");
  ::setenv("DD_API_KEY", "k", 1);
  ::unsetenv("DD_APP_KEY");
  EXPECT_EQ(failure_of("ddl:?since=1h"), "datadog: no $DD_APP_KEY in the environment");
  // Both keys were changed above; without them the next open would stop before sending anything.
  set_keys();
  // The empty site forms the host "api.", which no resolver finds.
  const std::string empty_site = failure_of("ddl:?limit=1&site=");
  // Only the start is compared, since the rest is the wording of the failed connection.
  EXPECT_TRUE(empty_site.starts_with("datadog: logs/events/search: https://api./api/v2/logs/events/search: "))
      << empty_site;
}

TEST(DdlEvents, ConversionRules) {
  // Parses the JSON and converts it, giving nothing when the event makes no entry.
  auto event = [](const std::string& json) {
    auto doc = read_json_strict(json);
    EXPECT_TRUE(doc.has_value()) << json;
    return event_to_entry(*doc);
  };
  // An entry needs a readable timestamp: these lack the attributes, lack the timestamp, or hold
  // one that does not parse.
  EXPECT_FALSE(event(R"({"id":"a"})"));
  EXPECT_FALSE(event(R"({"attributes":{"status":"info"}})"));
  EXPECT_FALSE(event(R"({"attributes":{"timestamp":"soon"}})"));
  auto warn = event(R"({"id":"e1","attributes":{"timestamp":"2024-05-01T10:00:00Z","status":"WARN",)"
                    R"("attributes":{"dd":{"trace_id":1234},"http":{"status_code":500}},)"
                    R"("tags":["env:prod:eu","solo",7,"team:"],"service":"web","host":5,"index":"main"}})");
  ASSERT_TRUE(warn);
  // The status keeps its own case, although the severity is found without regard to case.
  EXPECT_EQ(warn->status, "WARN");
  EXPECT_EQ(warn->severity, 400);
  // A numeric trace id is turned into text, whereas the numeric host below is dropped.
  EXPECT_EQ(warn->trace_id, "1234");
  // Tags split at the first colon, so "env:prod:eu" gives env and "prod:eu". "solo" has no colon
  // and 7 is no string, so both are left out; "team:" stays with an empty value.
  EXPECT_EQ(warn->tags, (DdlTags{{"env", "prod:eu"}, {"team", ""}}));
  EXPECT_EQ(warn->service, "web");
  EXPECT_EQ(warn->host, std::nullopt);
  EXPECT_EQ(warn->id, "e1");
  EXPECT_EQ(warn->index, "main");
  // A status that is no string reads as "info" with severity 200, and attributes that are no
  // object give no members.
  auto plain = event(R"({"attributes":{"timestamp":"2024-05-01T10:00:00Z","status":3,"attributes":[1]}})");
  EXPECT_EQ(plain->status, "info");
  EXPECT_EQ(plain->severity, 200);
  EXPECT_TRUE(plain->attributes.members.empty());
  const std::pair<const char*, std::int64_t> ranks[] = {
      {"debug", 100}, {"Trace", 100}, {"notice", 300}, {"warning", 400}, {"ERROR", 500},
      {"critical", 600}, {"alert", 700}, {"emergency", 800}, {"ok", 0},
  };
  for (const auto& [word, rank] : ranks) EXPECT_EQ(status_severity(word), rank) << word;
  // An empty name before the colon is still a tag; a word without a colon is not.
  EXPECT_EQ(split_tag(":x"), (std::pair<std::string, std::string>{"", "x"}));
  EXPECT_EQ(split_tag("solo"), std::nullopt);
}

TEST(DdlRequests, BodiesAreWrittenCompactly) {
  // The text is compared whole, so the order of the members matters. A missing query or cursor
  // leaves its member out rather than writing null.
  EXPECT_EQ(ddl_request_body("now-15m", "now", std::nullopt, 50, std::nullopt),
            R"({"filter":{"from":"now-15m","to":"now"},"page":{"limit":50},"sort":"timestamp"})");
  EXPECT_EQ(ddl_request_body("now-1h", "2024-05-01", std::string("a \"b\""), 1000, std::string("c")),
            R"({"filter":{"from":"now-1h","to":"2024-05-01","query":"a \"b\""},"page":{"limit":1000,"cursor":"c"},"sort":"timestamp"})");
}

// One server is shared by the suite and its answers are changed by commands, so each test depends
// on SetUp to bring it back to a known state.
class DdlService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testing::CommandServer>("nilvo-ddlogs/tests/fake_api/logs_search_api.py");
    ASSERT_TRUE(server_->ready());
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    set_keys();
    command("reset");
    // A reset keeps the events loaded earlier, as the paging test relies on, so they are emptied
    // separately.
    command("hold []");
    // Called for its effect: reading the log drops what earlier tests sent, so the counts start
    // from zero.
    requests();
  }
  static std::string command(const std::string& line) { return server_->command(line); }
  // The requests since the last call: (path, header names and values, body).
  static std::vector<std::tuple<std::string, std::string, std::string>> requests() {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    auto log = server_->log();
    // An unreadable log gives no requests, which the callers see as a wrong count.
    if (!log) return out;
    for (const Document& request : log->as_array()) {
      // Names and values are joined in the order received, as "name=value;", so one comparison
      // covers them all.
      std::string headers;
      for (const Document& pair : document_at_pointer(request, "/headers")->as_array())
        headers += std::string(pair.as_array()[0].as_string()) + "=" + std::string(pair.as_array()[1].as_string()) + ";";
      out.emplace_back(std::string(document_at_pointer(request, "/path")->as_string()), headers,
                       std::string(document_at_pointer(request, "/body")->as_string()));
    }
    return out;
  }
  // This drains the log as well; a later call to requests() no longer sees these.
  static std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (const auto& [path, headers, body] : requests()) out.push_back(body);
    return out;
  }
  // The added endpoint= sends the search to the fake server instead of the site's host.
  std::string target(const std::string& options, const std::string& prefix = "ddl:") const {
    return prefix + "?" + options + "&endpoint=" + server_->endpoint();
  }
  // A failure is reported here but does not end the test, so callers check for null before using
  // the result.
  std::shared_ptr<const DdlAdapter> open(const std::string& options) const {
    auto opened = DdlAdapter::open(target(options));
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
    return opened ? *opened : nullptr;
  }
  static inline std::unique_ptr<testing::CommandServer> server_;
};

TEST_F(DdlService, RequestsCarryTheKeysTrimmedAndExactBodies) {
  // Opening alone sends the search. With a limit and no since=, the window starts at now-15m.
  ASSERT_NE(open("limit=50"), nullptr);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<0>(sent[0]), "/api/v2/logs/events/search");
  EXPECT_EQ(std::get<1>(sent[0]), "dd-api-key=api-secret;dd-application-key=app-secret;content-type=application/json;");
  EXPECT_EQ(std::get<2>(sent[0]), R"({"filter":{"from":"now-15m","to":"now"},"page":{"limit":50},"sort":"timestamp"})");

  // Covers several rules at once: %20 is decoded and then trimmed from the query, slashes at the
  // end of the endpoint do not double the path's own, and without a limit a page asks for 1000.
  ASSERT_NE(DdlAdapter::open("datadog:?since=1h&query=%20status:error%20&endpoint=" + server_->endpoint() + "//").value_or(nullptr),
            nullptr);
  sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<0>(sent[0]), "/api/v2/logs/events/search");
  EXPECT_EQ(std::get<2>(sent[0]),
            R"({"filter":{"from":"now-1h","to":"now","query":"status:error"},"page":{"limit":1000},"sort":"timestamp"})");
  // A query of spaces is blank after trimming, so the body has no query member.
  ASSERT_NE(open("since=1h&query=%20%20&until=2024-05-01T00:00:00Z"), nullptr);
  EXPECT_EQ(bodies(),
            std::vector<std::string>{R"({"filter":{"from":"now-1h","to":"2024-05-01T00:00:00Z"},"page":{"limit":1000},"sort":"timestamp"})"});
}

TEST_F(DdlService, PagingFollowsCursorsUpToTheLimit) {
  command("generate 3000");
  // A limit of 0 still sends one search, asking for a single event, and keeps none of it.
  auto zero = open("limit=0");
  ASSERT_NE(zero, nullptr);
  EXPECT_TRUE(zero->children(0).empty());
  EXPECT_EQ(bodies(), std::vector<std::string>{R"({"filter":{"from":"now-15m","to":"now"},"page":{"limit":1},"sort":"timestamp"})"});

  // 2500 is asked for as 1000, 1000 and 500, the last page taking only what remains. Reading the
  // children in between adds no request.
  auto window = open("limit=2500&since=1d");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->children(0).size(), 2500u);
  EXPECT_EQ(bodies(), (std::vector<std::string>{
                          R"({"filter":{"from":"now-1d","to":"now"},"page":{"limit":1000},"sort":"timestamp"})",
                          R"({"filter":{"from":"now-1d","to":"now"},"page":{"limit":1000,"cursor":"1000"},"sort":"timestamp"})",
                          R"({"filter":{"from":"now-1d","to":"now"},"page":{"limit":500,"cursor":"2000"},"sort":"timestamp"})"}));
  // More than asked is cut, the earliest received kept.
  command("overfill 7");
  auto cut = open("limit=2500&since=1d");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->entries().size(), 2500u);
  EXPECT_EQ(requests().size(), 3u);
  command("reset");
  // Without a limit, pages run until no cursor comes back.
  auto whole = open("since=1d");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->entries().size(), 3000u);
  // The third page is full but brings no cursor, so no fourth, empty page is asked for.
  EXPECT_EQ(requests().size(), 3u);
  // Without a limit a repeated cursor would page forever, so it ends the opening with an error.
  command("repeat");
  EXPECT_EQ(failure_of(target("since=1d")), "datadog: logs/events/search: the service repeated its page cursor");
}

TEST_F(DdlService, FailuresAreWordedWithoutTheKeys) {
  command("status 403");
  const std::string forbidden = failure_of(target("since=1h"));
  EXPECT_EQ(forbidden, "datadog: logs/events/search: " + server_->endpoint() +
                           "/api/v2/logs/events/search: status code 403");
  command("reset");
  // The value "[1]" ends at column 3 and a space follows, so the stray x is at column 5.
  command("body [1] x");
  EXPECT_EQ(failure_of(target("since=1h")), "datadog: logs/events/search: trailing characters at line 1 column 5");
  // The body is 300 bytes: over the bound of 200 it is refused unparsed. Under 400 it reaches the
  // parser, which finds no value and reports column 301, just past the end.
  command("big 300");
  EXPECT_EQ(failure_of(target("since=1h"), 200),
            "datadog: logs/events/search: the response body exceeds 268435456 bytes");
  EXPECT_EQ(failure_of(target("since=1h"), 400), "datadog: logs/events/search: The document is empty. at line 1 column 301");
  // Both key values contain "secret", so one search finds either of them in a body.
  for (const auto& [path, headers, body] : requests()) EXPECT_EQ(body.find("secret"), std::string::npos);
}

// Every event is charged its slot beside its bytes: a million empty events in
// a small body pass a bound that counts the body alone, and are refused one
// slot short.
TEST_F(DdlService, EmptyEventsChargedTheirSlot) {
  // The limit is a global, so it is put back before the ASSERT below, which could leave the test
  // early.
  const std::uint64_t saved = log_window_byte_limit;
  const std::uint64_t n = 1000000;
  // Each "{}" is 2 bytes, with n - 1 commas between them and 11 bytes around them: 2n + n - 1 + 11
  // = 3n + 10. The slots are added on top.
  const std::uint64_t all = 3 * n + 10 + n * ddl_entry_slot;  // {"data":[{},…]}
  command("empties 1000000");
  // One byte below the total is refused and the exact total is accepted, so the limit itself is
  // allowed.
  log_window_byte_limit = all - 1;
  EXPECT_EQ(failure_of(target("since=1h")), "datadog: logs/events/search: the window holds more than " +
                                                std::to_string(all - 1) +
                                                " bytes of events; narrow it with since=, query= or limit=");
  log_window_byte_limit = all;
  auto fits = open("since=1h");
  log_window_byte_limit = saved;
  ASSERT_NE(fits, nullptr);
  EXPECT_TRUE(fits->entries().empty());  // events without attributes are none, and fit
}

TEST_F(DdlService, TheEntryTree) {
  // The events are sent out of order, and "z" has no timestamp, so it makes no entry.
  command(R"(hold [)"
          R"({"id":"b","attributes":{"timestamp":"2024-05-01T10:00:00Z","status":"Warning","message":"second",)"
          R"("host":"h1","tags":["env:prod","env:qa","order:asc","when:2024-05-01T10:00:00Z"],)"
          R"("attributes":{"http":{"status_code":500,"items":[1,2]},"order":{"by":"x"},"host":"attr-host","n":3}}},)"
          R"({"id":"a","attributes":{"timestamp":"2024-05-01T10:00:00Z","message":"first"}},)"
          R"({"attributes":{"timestamp":"2024-05-01T10:00:00+02:00","tags":["host:web1","id:t"]}},)"
          R"({"id":"z","attributes":{"status":"error"}},)"
          R"({"attributes":{"timestamp":"2024-05-01T10:00:00Z","message":"no id"}}])");
  auto logs = open("since=1h");
  ASSERT_NE(logs, nullptr);
  std::vector<std::string> texts;
  for (const NodeId id : logs->children(0)) texts.push_back(shown(logs->default_value(id)));
  // Sorted by instant, then by id. 10:00+02:00 is 08:00 UTC and comes first, showing "none" as it
  // has no message. The other three share one instant: no id goes before "a", and "a" before "b".
  EXPECT_EQ(texts, (std::vector<std::string>{"none", "Text no id", "Text first", "Text second"}));
  const NodeId second = logs->children(0)[3];
  // The trait is in lower case, while the status property keeps "Warning".
  EXPECT_EQ(logs->traits(second), (std::vector<std::string>{"entry", "warning"}));
  EXPECT_EQ(shown(logs->property(second, "status")), "Text Warning");
  std::vector<std::string> names;
  const auto kids = logs->children(second);
  for (const NodeId id : kids) names.push_back(logs->name(id).value_or("-"));
  // The event's own attributes come first in their order, then one node for the tags. The host
  // child is the attribute, not the event's host field.
  EXPECT_EQ(names, (std::vector<std::string>{"http", "order", "host", "n", "tags"}));
  // Asking again gives the same ids, not new nodes.
  EXPECT_EQ(logs->children(second), kids);
  const auto tags = logs->children(kids[4]);
  ASSERT_EQ(tags.size(), 4u);
  // Entries count from 1 in a path, so index 3 is entry[4].
  EXPECT_EQ(logs->node_path(tags[0]), "/entry[4]/tags/env");
  EXPECT_EQ(logs->name(tags[1]), "env");
  // Both env tags stay as nodes, and a lookup by name takes the first.
  EXPECT_EQ(shown(logs->property(kids[4], "env")), "Text prod");
  // A tag value that reads as an instant becomes one instead of staying text.
  EXPECT_EQ(shown(logs->default_value(tags[3])), "Instant 2024-05-01T10:00:00Z");
  const auto http = logs->children(kids[0]);
  EXPECT_EQ(shown(logs->default_value(kids[0])), "none");
  EXPECT_EQ(shown(logs->default_value(http[0])), "Int 500");
  // Array elements have no name, so the path ends in an empty step.
  EXPECT_EQ(logs->node_path(logs->children(http[1])[0]), "/entry[4]/http/items/");

  // The event's host field wins over the attribute "attr-host". The attribute order is an object
  // without a scalar value, so the tag "asc" answers. The event's id is not a property; it is read
  // as metadata.
  const std::pair<const char*, std::string> props[] = {
      {"timestamp", "Instant 2024-05-01T10:00:00Z"}, {"host", "Text h1"}, {"n", "Int 3"},
      {"order", "Text asc"}, {"env", "Text prod"}, {"id", "none"}, {"service", "none"}, {"trace", "none"},
  };
  for (const auto& [name, want] : props) EXPECT_EQ(shown(logs->property(second, name)), want) << name;
  // With no host field or attribute, the tags answer. The id tag is likewise a property only, and
  // the metadata id stays none.
  const NodeId tagged = logs->children(0)[0];
  EXPECT_EQ(shown(logs->property(tagged, "host")), "Text web1");
  EXPECT_EQ(shown(logs->property(tagged, "id")), "Text t");
  EXPECT_EQ(shown(logs->metadata(tagged, "id")), "none");
  // Without attributes the tags node is the only child.
  EXPECT_EQ(logs->children(tagged).size(), 1u);
  EXPECT_EQ(shown(logs->metadata(second, "id")), "Text b");
  EXPECT_EQ(shown(logs->metadata(second, "severity")), "Int 400");
  // This entry has neither attributes nor tags, and gets no empty tags node.
  EXPECT_TRUE(logs->children(logs->children(0)[1]).empty());
  EXPECT_EQ(logs->node_path(0), "/");
  // An id beyond the tree gives a placeholder path and no traits instead of failing.
  EXPECT_EQ(logs->node_path(99), "/?");
  EXPECT_TRUE(logs->traits(99).empty());
}

}  // namespace
}  // namespace nilvo
