// The Cloudflare Logpull source: options and target errors, the request URL
// and its token against a loopback fake of the API (clock fixed), reply
// bodies and lines, and the entry tree.

#include "nilvo-cflogs/src/adapter/adapter.hpp"
#include "nilvo-cflogs/src/source/source.hpp"

#include "nilvo-logs/tests/support/command_server.hpp"
#include "nilvo-logs/tests/support/shown.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace nilvo {
namespace {

using testing::shown;

constexpr std::int64_t kNow = 1714557600;  // 2024-05-01T10:00:00Z
const std::string kUsage =
    " (expected cfl:ZONE_ID?since=1h&limit=N; Logpull wants a time range — since= is mandatory)";

// Success returns "read", so a target that is wrongly accepted shows up as a plain text mismatch.
std::string target_failure(const std::string& target) {
  auto parsed = parse_cfl_target(target, kNow);
  return parsed ? "read" : parsed.error().message();
}

TEST(CflTargets, OptionsAndRefusals) {
  // The edge values each hit a different guard: 18446744073709551616 is one more than an unsigned
  // 64-bit limit can hold, year -0001 lies before the first writable second, and until=1h fails
  // because until takes no duration.
  const std::pair<const char*, std::string> refused[] = {
      {"cfl:Z?limit=10", "cfl:Z?limit=10: no since= — the edge keeps a rolling window, name the slice you want"},
      {"cfl:Z", "cfl:Z: no since= — the edge keeps a rolling window, name the slice you want"},
      {"cfl:Z?until=x&limit=y", "cfl:Z?until=x&limit=y: no since= — the edge keeps a rolling window, name the slice you want"},
      {"cfl:", "cfl:"},
      {"cfl://", "cfl://"},
      {"cfl:?since=1h", "cfl:?since=1h"},
      {"cfl:Z?since=", "since=: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"cfl:Z?since=9223372036854775807d", "since=9223372036854775807d: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"cfl:Z?since=-9223372036854775807s", "since=-9223372036854775807s: not a duration (30m, 1h, 2d) or an ISO instant"},
      {"cfl:Z?since=1h&until=1h", "until=1h: not an ISO instant"},
      {"cfl:Z?since=1h&until=-0001-01-01", "until=-0001-01-01: not an ISO instant"},
      {"cfl:Z?since=1h&limit=18446744073709551616", "limit=18446744073709551616: not a number"},
      {"cfl:Z?since=1h&endpoint=http://example.org", "endpoint=http://example.org: must be https (http only to a loopback host)"},
  };
  for (const auto& [target, text] : refused) EXPECT_EQ(target_failure(target), "cflogs target: " + text + kUsage) << target;

  // These rows also pin how options are read. The first of two since values wins, so the start is
  // 09:00:00 and not 08:00:00; limit=+5 is sent as 5; and fields are decoded before being encoded
  // again, so %2C turns into a plain comma while %26 comes back as %26.
  const std::pair<const char*, std::string> urls[] = {
      {"cfl:Z?since=1h",
       "https://api.cloudflare.com/client/v4/zones/Z/logs/received?start=2024-05-01T09:00:00Z&end=2024-05-01T09:58:55Z"
       "&timestamps=rfc3339&fields=" + std::string(cfl_default_fields)},
      {"cflogs://Z?since=1h&since=2h&fields=RayID%2CClientIP&limit=+5&endpoint=https://h/x//",
       "https://h/x/client/v4/zones/Z/logs/received?start=2024-05-01T09:00:00Z&end=2024-05-01T09:58:55Z"
       "&timestamps=rfc3339&fields=RayID,ClientIP&count=5"},
      {"cfl:Z?since=-1h&until=2000-01-01T00:00:00Z&fields=a%26b%3Dc&limit=0",
       "https://api.cloudflare.com/client/v4/zones/Z/logs/received?start=2024-05-01T11:00:00Z&end=2000-01-01T00:00:00Z"
       "&timestamps=rfc3339&fields=a%26b%3Dc&count=0"},
      {"cfl:a/b?since=2024-05-01T10:00:00.750+02:00&until=2030-01-01&fields=x",
       "https://api.cloudflare.com/client/v4/zones/a%2Fb/logs/received?start=2024-05-01T08:00:00Z"
       "&end=2024-05-01T09:58:55Z&timestamps=rfc3339&fields=x"},
      {"cfl:Z%2F1?since=2024-05-01&fields=x",
       "https://api.cloudflare.com/client/v4/zones/Z%252F1/logs/received?start=2024-05-01T00:00:00Z"
       "&end=2024-05-01T09:58:55Z&timestamps=rfc3339&fields=x"},
      {"cfl:..?since=1s&fields=x",
       "https://api.cloudflare.com/client/v4/zones/%2E%2E/logs/received?start=2024-05-01T09:59:59Z"
       "&end=2024-05-01T09:58:55Z&timestamps=rfc3339&fields=x"},
  };
  for (const auto& [target, url] : urls) {
    auto parsed = parse_cfl_target(target, kNow);
    // The streamed text is evaluated only on failure, so error() is not called on a parsed target.
    ASSERT_TRUE(parsed.has_value()) << target << ": " << parsed.error().message();
    EXPECT_EQ(cfl_request_url(*parsed), url) << target;
  }

  // A target error comes first; then the token.
  ::unsetenv("CLOUDFLARE_API_TOKEN");
  // Both problems are present here, a target without since= and no token, and the target error
  // must be the one reported.
  auto missing = open_cfl_source("cfl:Z", kNow);
  EXPECT_EQ(missing.error().message(),
            "cflogs target: cfl:Z: no since= — the edge keeps a rolling window, name the slice you want" + kUsage);
  EXPECT_EQ(open_cfl_source("cfl:Z?since=1h", kNow).error().message(),
            "cloudflare logs: no $CLOUDFLARE_API_TOKEN in the environment");
  ::setenv("CLOUDFLARE_API_TOKEN", " \t ", 1);
  // A variable holding only white space counts as absent.
  EXPECT_EQ(open_cfl_source("cfl:Z?since=1h", kNow).error().message(),
            "cloudflare logs: no $CLOUDFLARE_API_TOKEN in the environment");
}

TEST(CflLines, ObjectsBecomeEntries) {
  // Four of these lines are objects. The blank lines, the array and the stray text must vanish
  // without shifting the rest, the first line ends in a carriage return and line feed, and the
  // last has no line feed at all.
  const std::string body =
      "{\"RayID\":\"r1\",\"EdgeStartTimestamp\":\"2024-05-01T10:00:00Z\",\"a\":[1,{\"b\":null}],\"n\":1.5}\r\n"
      "\n  \n[1,2]\nnot json\n"
      "{\"EdgeStartTimestamp\":-1,\"big\":18446744073709551615}\n"
      "{\"EdgeStartTimestamp\":-9223372036854775808}\n"
      "{\"EdgeStartTimestamp\":true,\"last\":\"no feed\"}";
  const auto entries = cfl_entries(body);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].seconds, 1714557600);
  EXPECT_EQ(shown(*entries[0].field("a")), "Text [1,{\"b\":null}]");
  EXPECT_EQ(shown(*entries[0].field("n")), "Float 1.5");
  EXPECT_EQ(entries[1].seconds, -1);
  // Times before 1970 round down so that the nanoseconds stay positive: -1 ns is second -1 plus
  // 999999999 ns.
  EXPECT_EQ(entries[1].nanoseconds, 999999999u);
  // 18446744073709551615 does not fit a signed 64-bit integer, so it is read as a Float.
  EXPECT_TRUE(entries[1].field("big")->is(ValueTag::Float));
  // The smallest 64-bit count is -9223372036.854775808 s, which rounds down to -9223372037 and
  // leaves 0.145224192 s.
  EXPECT_EQ(entries[2].seconds, -9223372037);
  EXPECT_EQ(entries[2].nanoseconds, 145224192u);
  // A boolean is no time, so the entry is kept with its sort time at 0.
  EXPECT_EQ(entries[3].seconds, 0);
  EXPECT_EQ(shown(*entries[3].field("last")), "Text no feed");
}

// One server process is shared by the tests of this suite, so SetUp has to bring its state back to
// the start before each of them.
class CflService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testing::CommandServer>("nilvo-cflogs/tests/server/logpull_server.py");
    ASSERT_TRUE(server_->ready());
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    ::setenv("CLOUDFLARE_API_TOKEN", " tok ", 1);
    command("reset");
    // Reading the log also empties it, which the tests rely on when they look at requests()[0];
    // this call drops whatever an earlier test left.
    requests();
  }
  static std::string command(const std::string& line) { return server_->command(line); }
  // Each request as "PATH?QUERY AUTHORIZATION".
  static std::vector<std::string> requests() {
    std::vector<std::string> out;
    auto log = server_->log();
    // Without a readable log the list is empty, so a comparison fails instead of dereferencing
    // nothing.
    if (!log) return out;
    for (const Document& r : log->as_array())
      out.push_back(std::string(document_at_pointer(r, "/path")->as_string()) + "?" +
                    std::string(document_at_pointer(r, "/query")->as_string()) + " " +
                    std::string(document_at_pointer(r, "/authorization")->as_string()));
    return out;
  }
  // The endpoint is appended with "&", so the given target must already have its "?" and an
  // option. The final "/" makes every open exercise the stripping of trailing slashes.
  static std::string target(const std::string& main) { return main + "&endpoint=" + server_->endpoint() + "/"; }
  static std::string failure_of(const std::string& main, std::uint64_t body_limit = response_text_limit) {
    auto opened = open_cfl_source(target(main), kNow, body_limit);
    return opened ? "opened" : opened.error().message();
  }
  static inline std::unique_ptr<testing::CommandServer> server_;
};

TEST_F(CflService, OneRequestWithTheTokenAndTheTree) {
  auto opened = open_cfl_source(target("cfl:Z?since=1h"), kNow);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  // The reference points into the object held by opened, which has to stay alive for the rest of
  // the checks.
  const CflAdapter& logs = **opened;
  // Comparing the whole list proves there was exactly one request. The token was set as " tok ",
  // so "Bearer tok" also shows that the surrounding spaces are removed.
  EXPECT_EQ(requests(), std::vector<std::string>{
                            "/client/v4/zones/Z/logs/received?start=2024-05-01T09:00:00Z&end=2024-05-01T09:58:55Z"
                            "&timestamps=rfc3339&fields=" + std::string(cfl_default_fields) + " Bearer tok"});
  EXPECT_EQ(logs.children(0), (std::vector<NodeId>{1, 2}));
  EXPECT_EQ(shown(logs.property(1, "ray")), "Text r1");
  EXPECT_EQ(shown(logs.property(1, "timestamp")), "Instant 2024-05-01T10:00:01");
  EXPECT_EQ(shown(logs.property(1, "ClientIP")), "Text 192.0.2.1");
  EXPECT_EQ(shown(logs.property(1, "RayID")), "Text r1");
  EXPECT_EQ(shown(logs.property(1, "nothing")), "none");
  // The text is the method, a space, host and URI joined directly, then a space and the status:
  // "GET", "h" + "/a", "200".
  EXPECT_EQ(shown(logs.default_value(1)), "Text GET h/a 200");
  EXPECT_EQ(shown(logs.default_value(2)), "Text POST h/b 503");
  EXPECT_EQ(shown(logs.metadata(2, "zone")), "Text Z");
  EXPECT_EQ(shown(logs.metadata(2, "cache")), "Text miss");
  // The zone belongs to entries only, so the root reports none even though the adapter knows it.
  EXPECT_EQ(shown(logs.metadata(0, "zone")), "none");
  EXPECT_TRUE(logs.children(1).empty());
  EXPECT_EQ(logs.name(0), std::nullopt);
  EXPECT_EQ(logs.name(2), "entry");
  EXPECT_EQ(logs.parent(2), NodeId{0});
  EXPECT_EQ(logs.traits(1), std::vector<std::string>{"entry"});
  EXPECT_EQ(cfl_node_path(logs, 0), "/");
  EXPECT_EQ(cfl_node_path(logs, 2), "/entry[2]");
  EXPECT_EQ(cfl_node_path(logs, 3), "/?");
  // With two entries, id 3 is the first one past the end.
  EXPECT_EQ(shown(logs.property(3, "ray")), "none");
  EXPECT_EQ(logs.parent(3), std::nullopt);

  // With a field list that leaves the method out there is no text, and the
  // entries keep the reply's order.
  command(R"(lines ["{\"RayID\":\"b\",\"ClientIP\":\"1\"}","{\"RayID\":\"a\",\"ClientIP\":\"2\"}"])");
  auto fielded = open_cfl_source(target("cfl:Z?since=1h&fields=RayID%2CClientIP"), kNow);
  ASSERT_TRUE(fielded.has_value());
  EXPECT_EQ(shown((*fielded)->default_value(1)), "none");
  // Neither line has a time, so both sort as 0 and the stable sort must leave "b" ahead of "a".
  EXPECT_EQ(shown((*fielded)->property(1, "ClientIP")), "Text 1");
  EXPECT_EQ(shown((*fielded)->property(2, "timestamp")), "Instant 1970-01-01");
  // The space in the searched text is the one before the authorization value, so this also shows
  // that the field list ends the query and no count follows.
  EXPECT_TRUE(requests()[0].find("&fields=RayID,ClientIP ") != std::string::npos);
}

TEST_F(CflService, RepliesAreBoundedAndWorded) {
  command("status 400");
  const std::string refused = failure_of("cfl:Z?since=1h");
  EXPECT_EQ(refused, "cloudflare logs: logs/received: " + server_->endpoint() +
                         "/client/v4/zones/Z/logs/received: status code 400");
  // The error names the address and status but must not carry the token.
  EXPECT_EQ(refused.find("tok"), std::string::npos);
  command("reset");
  command("big 300");
  EXPECT_EQ(failure_of("cfl:Z?since=1h", 299), "cloudflare logs: logs/received: the response body exceeds 268435456 bytes");
  // The same reply is refused at a limit of 299 and opens at 300, so a body may be exactly as long
  // as the limit.
  EXPECT_EQ(failure_of("cfl:Z?since=1h", 300), "opened");
  command("badbyte 7");
  // Bytes that are not UTF-8 fail the whole reply, unlike a line of bad JSON, which is merely
  // skipped.
  EXPECT_EQ(failure_of("cfl:Z?since=1h"), "cloudflare logs: logs/received: the response body is not UTF-8 at byte 7");
}

}  // namespace
}  // namespace nilvo
