#include "nilvo-redis/src/client/client.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-redis/tests/server/redis_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace nilvo {
namespace {

using testing::redis_server;
using testing::resp_fake;

TEST(RedisUrl, ReadsTheFormsAndRefusesTheRestWithoutShowingThem) {
  auto plain = parse_redis_url("redis://h");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->host, "h");
  EXPECT_EQ(plain->port, 6379);
  EXPECT_EQ(plain->database, 0u);
  EXPECT_FALSE(plain->tls);
  EXPECT_TRUE(plain->user.empty() && plain->password.empty());

  auto with_password = parse_redis_url("redis://:p%40ss@h:6380/2");
  ASSERT_TRUE(with_password) << with_password.error();
  EXPECT_EQ(with_password->password, "p@ss");
  EXPECT_EQ(with_password->port, 6380);
  EXPECT_EQ(with_password->database, 2u);
  EXPECT_EQ(with_password->endpoint(), "h:6380");

  auto v6 = parse_redis_url("rediss://u:p@[::1]/");
  ASSERT_TRUE(v6) << v6.error();
  EXPECT_TRUE(v6->tls);
  EXPECT_TRUE(v6->host_is_ip);
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->user, "u");
  EXPECT_EQ(v6->endpoint(), "[::1]:6379");

  auto v4 = parse_redis_url("redis://127.0.0.1:7000");
  ASSERT_TRUE(v4) << v4.error();
  EXPECT_TRUE(v4->host_is_ip);

  for (const char* bad : {"redis://h/x", "redis://h:0", "redis://h:70000", "redis://:p@/", "redis://h/1?a=b",
                          "redis://u:%FF@h", "redis://h/1#f", "http://h", "redis:h", "redis://h/1/2",
                          "redis://h/-1", "redis://h/99999999999"}) {
    auto refused = parse_redis_url(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().starts_with("invalid URL: ")) << refused.error();
    const std::string reason = refused.error().substr(13);
    EXPECT_EQ(reason.find(bad), std::string::npos) << refused.error();
    for (const char* part : {"p@", "p%40", "%FF", "u:", "?a=b", "70000"})
      EXPECT_EQ(reason.find(part), std::string::npos) << refused.error();
  }
}

// Raw replies through the parser, in one piece and one byte at a time.
TEST(RedisReplyParser, ReadsEveryKindInAnySplit) {
  using namespace std::string_literals;
  const std::string wire = "*6\r\n+OK\r\n-ERR bad\r\n:-12\r\n$5\r\na\r\nb\x00\r\n$-1\r\n*2\r\n*-1\r\n*0\r\n"s;
  for (const bool bytewise : {false, true}) {
    RedisReplyParser parser;
    std::optional<RedisReply> whole;
    if (bytewise) {
      for (std::size_t i = 0; i < wire.size(); ++i) {
        std::size_t used = 0;
        auto fed = parser.feed(std::string_view(wire).substr(i, 1), used);
        ASSERT_TRUE(fed) << fed.error();
        EXPECT_EQ(used, 1u);
        if (*fed) {
          EXPECT_EQ(i + 1, wire.size());
          whole = std::move(*fed);
        }
      }
    } else {
      std::size_t used = 0;
      auto fed = parser.feed(wire, used);
      ASSERT_TRUE(fed) << fed.error();
      EXPECT_EQ(used, wire.size());
      whole = std::move(*fed);
    }
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->elements.size(), 6u);
    const auto& e = whole->elements;
    EXPECT_EQ(e[0].kind, RedisReply::Kind::SimpleString);
    EXPECT_EQ(e[1].kind, RedisReply::Kind::Error);
    EXPECT_EQ(e[1].text, "ERR bad");
    EXPECT_EQ(e[2].integer, -12);
    EXPECT_EQ(e[3].text, std::string("a\r\nb\0", 5));
    EXPECT_EQ(e[4].kind, RedisReply::Kind::NullBulk);
    ASSERT_EQ(e[5].elements.size(), 2u);
    EXPECT_EQ(e[5].elements[0].kind, RedisReply::Kind::NullArray);
    EXPECT_EQ(e[5].elements[1].kind, RedisReply::Kind::Array);
  }
}

TEST(RedisReplyParser, RefusesMalformedAndOversizedReplies) {
  const struct {
    std::string wire;
    std::string failure;
  } cases[] = {
      {"$-2\r\n", "protocol error: a bad bulk string length"},
      {"$x\r\n", "protocol error: a bad bulk string length"},
      {"$+3\r\nabc\r\n", "protocol error: a bad bulk string length"},
      {"*-5\r\n", "protocol error: a bad array count"},
      {":1.5\r\n", "protocol error: an integer reply that is not a decimal number"},
      {"$3\r\nabcd\r\n", "protocol error: a bulk string not ended by CRLF"},
      {"+OK\n", "protocol error: a line not ended by CRLF"},
      {"!3\r\n", "protocol error: an unknown reply type"},
      {"$536870913\r\n", "reply exceeds 536870912 bytes"},
      {"*3\r\n$536870912\r\n", ""},  // within both bounds so far: more to come
  };
  for (const auto& c : cases) {
    RedisReplyParser parser;
    std::size_t used = 0;
    auto fed = parser.feed(c.wire, used);
    if (c.failure.empty()) {
      ASSERT_TRUE(fed) << c.wire;
      EXPECT_FALSE(*fed);
      continue;
    }
    ASSERT_FALSE(fed) << c.wire;
    EXPECT_EQ(fed.error(), c.failure);
  }
  // Two bulk strings of the largest size pass the per-string bound but not the total.
  RedisReplyParser parser;
  std::size_t used = 0;
  std::string wire = "*3\r\n$536870912\r\n";
  ASSERT_TRUE(parser.feed(wire, used));
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 512; ++i) {
    used = 0;
    ASSERT_TRUE(parser.feed(chunk, used));
  }
  used = 0;
  auto second = parser.feed("\r\n$536870912\r\n", used);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "reply exceeds 1073741824 bytes");
}

TEST(RedisReplyParser, BoundsNestingAtSixtyFourLevels) {
  for (const std::size_t depth : {64u, 65u, 100000u}) {
    std::string wire;
    for (std::size_t i = 0; i < depth; ++i) wire += "*1\r\n";
    wire += ":1\r\n";
    RedisReplyParser parser;
    std::size_t used = 0;
    auto fed = parser.feed(wire, used);
    if (depth == 64) {
      ASSERT_TRUE(fed && *fed) << (fed ? "incomplete" : fed.error());
    } else {
      ASSERT_FALSE(fed);
      EXPECT_EQ(fed.error(), "reply nested deeper than 64 levels");
    }
  }
}

TEST(RedisConversions, ConvertOrNameWhatWasExpected) {
  const auto bulk = [](std::string text) {
    RedisReply r;
    r.kind = RedisReply::Kind::BulkString;
    r.text = std::move(text);
    return r;
  };
  const auto array = [](std::vector<RedisReply> elements) {
    RedisReply r;
    r.kind = RedisReply::Kind::Array;
    r.elements = std::move(elements);
    return r;
  };
  RedisReply integer;
  integer.kind = RedisReply::Kind::Integer;
  integer.integer = -2;
  EXPECT_EQ(reply_to_i64(integer).value(), -2);
  EXPECT_EQ(reply_to_u64(integer).error(), "expected an unsigned integer, got integer");
  EXPECT_EQ(reply_to_u64(bulk("18446744073709551615")).value(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(reply_to_u64(bulk("18446744073709551616")).error(), "expected an unsigned integer, got bulk string");
  EXPECT_EQ(reply_to_u64(bulk("+1")).error(), "expected an unsigned integer, got bulk string");
  EXPECT_EQ(reply_to_text(bulk("\xff")).error(), "invalid UTF-8 in a reply");
  EXPECT_EQ(reply_to_bytes(bulk("\xff")).value(), "\xff");
  EXPECT_EQ(reply_to_bytes(RedisReply{}).value(), "");  // the null bulk
  EXPECT_EQ(reply_to_text(array({})).error(), "expected a text, got array");
  EXPECT_EQ(reply_to_texts(array({bulk("a"), integer})).error(), "expected a text, got integer");
  EXPECT_EQ(reply_to_text_pairs(array({bulk("a")})).error(), "expected a list of pairs, got an array of odd length");
  EXPECT_EQ(reply_to_scored_members(array({bulk("a"), bulk("x")})).error(),
            "expected a score, got a text that is no number");
  EXPECT_EQ(reply_to_scan_page(array({bulk("0")})).error(),
            "expected a scan page (cursor and keys), got an array of another length");
  auto page = reply_to_scan_page(array({bulk("17"), array({bulk("k")})}));
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->first, 17u);
  EXPECT_EQ(page->second, std::vector<std::string>{"k"});
}

class RedisServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NILVO_NEED_TOOL("redis-server", "redis-server");
    NILVO_NEED_TOOL("openssl", "openssl");
    ASSERT_TRUE(redis_server().running()) << redis_server().failure();
  }
  std::string url(std::string_view rest = "") const {
    return "redis://:" + redis_server().password() + "@127.0.0.1:" + std::to_string(redis_server().port()) +
           std::string(rest);
  }
  RedisConnection connected(std::string_view rest = "") const {
    auto c = connect_redis(url(rest));
    EXPECT_TRUE(c) << c.error();
    return std::move(*c);
  }
};

TEST_F(RedisServerTest, AuthenticatesAndSelectsTheDatabase) {
  const std::string port = std::to_string(redis_server().port());
  auto anonymous = connect_redis("redis://127.0.0.1:" + port);
  ASSERT_TRUE(anonymous) << anonymous.error();
  auto refused = anonymous->command("GET", {"greeting"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "NOAUTH Authentication required.");
  EXPECT_TRUE(anonymous->open());  // a server's error reply leaves the connection in step

  auto wrong = connect_redis("redis://:hunter2-secret@127.0.0.1:" + port);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("WRONGPASS")) << wrong.error();
  EXPECT_EQ(wrong.error().find("hunter2"), std::string::npos);

  auto reader = connect_redis("redis://reader:reader-pw@127.0.0.1:" + port);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reply_to_text(reader->command("GET", {"greeting"}).value()).value(), "hello");
  auto wrong_user = connect_redis("redis://reader:nope-secret@127.0.0.1:" + port);
  ASSERT_FALSE(wrong_user);
  EXPECT_EQ(wrong_user.error().find("nope-secret"), std::string::npos);

  RedisConnection three = connected("/3");
  EXPECT_EQ(reply_to_text(three.command("GET", {"only-in-3"}).value()).value(), "three");
  RedisConnection zero = connected();
  EXPECT_EQ(zero.command("GET", {"only-in-3"}).value().kind, RedisReply::Kind::NullBulk);
}

TEST_F(RedisServerTest, AClosedPortIsRefusedNamingHostAndPortOnly) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  ::close(fd);  // bound, never listening, now closed: nothing answers
  auto refused = connect_redis("redis://u:topsecret@127.0.0.1:" + port);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "connecting to 127.0.0.1:" + port + ": Connection refused");
}

TEST_F(RedisServerTest, CommandsAndConversionsOnRealReplies) {
  RedisConnection c = connected();
  std::vector<std::string> keys;
  std::uint64_t cursor = 0;
  int pages = 0;
  do {
    const std::string at = std::to_string(cursor);
    auto page = reply_to_scan_page(c.command("SCAN", {at, "MATCH", "scan:*", "COUNT", "2"}).value());
    ASSERT_TRUE(page) << page.error();
    cursor = page->first;
    keys.insert(keys.end(), page->second.begin(), page->second.end());
    ASSERT_LT(++pages, 100);
  } while (cursor != 0);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"scan:1", "scan:2", "scan:3"}));

  auto pairs = reply_to_text_pairs(c.command("HGETALL", {"user:1"}).value());
  ASSERT_TRUE(pairs) << pairs.error();
  std::sort(pairs->begin(), pairs->end());
  EXPECT_EQ(*pairs, (std::vector<std::pair<std::string, std::string>>{{"lang", "en"}, {"name", "Ada"}}));

  auto scored = reply_to_scored_members(c.command("ZRANGE", {"board", "0", "-1", "WITHSCORES"}).value());
  ASSERT_TRUE(scored) << scored.error();
  ASSERT_EQ(scored->size(), 3u);
  EXPECT_EQ((*scored)[0], (std::pair<std::string, double>{"c", -INFINITY}));
  EXPECT_EQ((*scored)[1], (std::pair<std::string, double>{"a", 1.5}));
  EXPECT_EQ((*scored)[2], (std::pair<std::string, double>{"b", INFINITY}));

  EXPECT_EQ(reply_to_bytes(c.command("GET", {"missing"}).value()).value(), "");
  EXPECT_EQ(reply_to_text(c.command("GET", {"bin"}).value()).error(), "invalid UTF-8 in a reply");
  EXPECT_EQ(reply_to_bytes(c.command("GET", {"bin"}).value()).value(), "\xff");
  EXPECT_EQ(reply_to_text(c.command("TYPE", {"user:1"}).value()).value(), "hash");
  EXPECT_EQ(reply_to_i64(c.command("TTL", {"greeting"}).value()).value(), -1);
  EXPECT_EQ(reply_to_i64(c.command("TTL", {"missing"}).value()).value(), -2);
  EXPECT_EQ(reply_to_texts(c.command("LRANGE", {"list", "0", "-1"}).value()).value(),
            (std::vector<std::string>{"x", "y"}));
  auto wrong_type = c.command("HGETALL", {"greeting"});
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(wrong_type.error().starts_with("WRONGTYPE ")) << wrong_type.error();

  const std::string crlf("a\r\nb\0c", 6);
  EXPECT_EQ(reply_to_bytes(c.command("GET", {"crlf"}).value()).value(), crlf);
  // A key named by those bytes too, written and read by this client, then by redis-cli.
  ASSERT_TRUE(c.command("SET", {crlf, crlf}));
  EXPECT_EQ(reply_to_bytes(c.command("GET", {crlf}).value()).value(), crlf);
  EXPECT_EQ(redis_server().cli(R"(EVAL "if redis.call('GET', KEYS[1]) == ARGV[1] then return 1 else return redis.error_reply('ERR differs') end" 1 "a\r\nb\x00c" "a\r\nb\x00c")"), "");
  ASSERT_TRUE(c.command("DEL", {crlf}));
}

TEST_F(RedisServerTest, TlsChecksTheChainAndTheHost) {
  const std::string port = std::to_string(redis_server().tls_port());
  const std::string auth = "rediss://:" + redis_server().password() + "@";
  const char* before = std::getenv("SSL_CERT_FILE");
  const std::string saved = before != nullptr ? before : "";
  ::unsetenv("SSL_CERT_FILE");
  auto untrusted = connect_redis(auth + "127.0.0.1:" + port);
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with("TLS with 127.0.0.1:" + port + ": certificate verification failed: "))
      << untrusted.error();

  ::setenv("SSL_CERT_FILE", redis_server().ca_file().c_str(), 1);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto trusted = connect_redis(auth + host + ":" + port);
    ASSERT_TRUE(trusted) << host << ": " << trusted.error();
    EXPECT_EQ(reply_to_text(trusted->command("GET", {"greeting"}).value()).value(), "hello");
  }
  // The certificate names localhost and 127.0.0.1, not 127.0.0.2.
  auto other = connect_redis(auth + "127.0.0.2:" + port);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "TLS with 127.0.0.2:" + port + ": certificate verification failed: IP address mismatch");
  EXPECT_EQ(other.error().find(redis_server().password()), std::string::npos);
  if (before != nullptr) ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
  else ::unsetenv("SSL_CERT_FILE");
}

// Hostile replies from the fake: each failure closes the connection for good.
TEST(RedisHostileServer, BoundsFailAndCloseTheConnection) {
  ASSERT_GT(resp_fake().port(), 0);
  const std::string url = "redis://127.0.0.1:" + std::to_string(resp_fake().port());
  const struct {
    const char* command;
    const char* failure;
  } cases[] = {
      {"BIGBULK", "reply exceeds 536870912 bytes"},
      {"HUGEARRAY", "reading from 127.0.0.1:*: the server closed the connection"},
      {"DEEP", "reply nested deeper than 64 levels"},
      {"BADLEN", "protocol error: a bad bulk string length"},
      {"TWICE", "protocol error: bytes after the reply"},
      {"HANG", "reading from 127.0.0.1:*: no reply within 1 second"},
  };
  for (const auto& c : cases) {
    RedisOptions options;
    options.read_timeout = std::chrono::milliseconds(1000);
    auto connection = connect_redis(url, options);
    ASSERT_TRUE(connection) << connection.error();
    ASSERT_EQ(reply_to_text(connection->command("PING").value()).value(), "PONG");
    auto failed = connection->command(c.command);
    ASSERT_FALSE(failed) << c.command;
    std::string expected = c.failure;
    if (const auto star = expected.find('*'); star != std::string::npos)
      expected.replace(star, 1, std::to_string(resp_fake().port()));
    EXPECT_EQ(failed.error(), expected) << c.command;
    EXPECT_FALSE(connection->open());
    EXPECT_EQ(connection->command("PING").error(), "connection closed after an earlier failure");
  }
}

// The fake's AUTH error quotes the password, as written and decoded: shown hidden,
// a short one too, and nothing else of the reply lost.
TEST(RedisHostileServer, AnErrorReplyQuotingThePasswordHidesIt) {
  ASSERT_GT(resp_fake().port(), 0);
  const struct {
    const char* written;
    const char* sent;
  } cases[] = {{"S3cr3tPw9x", "S3cr3tPw9x"}, {"p%40ss%2Fw", "p@ss/w"}, {"pw", "pw"}};
  for (const auto& c : cases) {
    auto refused = connect_redis("redis://u:" + std::string(c.written) + "@127.0.0.1:" +
                                 std::to_string(resp_fake().port()));
    ASSERT_FALSE(refused) << c.written;
    EXPECT_EQ(refused.error(), "WRONGPASS invalid password '***' for user 'u'") << c.written;
    EXPECT_EQ(refused.error().find(c.sent), std::string::npos) << refused.error();
  }
}

TEST(RedisHostileServer, ReadsASlowReplyWholeAndSurvivesAClose) {
  ASSERT_GT(resp_fake().port(), 0);
  auto connection = connect_redis("redis://127.0.0.1:" + std::to_string(resp_fake().port()));
  ASSERT_TRUE(connection) << connection.error();
  auto slow = connection->command("SLOW");
  ASSERT_TRUE(slow) << slow.error();
  ASSERT_EQ(slow->elements.size(), 3u);
  EXPECT_EQ(slow->elements[0].text, "he\r\no");
  EXPECT_EQ(slow->elements[1].elements[0].integer, -4);
  EXPECT_EQ(slow->elements[1].elements[1].kind, RedisReply::Kind::NullBulk);
  auto deep = connection->command("DEEP64");
  ASSERT_TRUE(deep) << deep.error();

  ASSERT_TRUE(connection->command("CLOSE"));
  // The server has closed: the write may still pass, the read fails; no SIGPIPE ends the process.
  for (int i = 0; i < 3 && connection->open(); ++i) {
    auto after = connection->command("PING", {std::string(1 << 20, 'x')});
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().starts_with("reading from ") || after.error().starts_with("writing to "))
        << after.error();
  }
  EXPECT_EQ(connection->command("PING").error(), "connection closed after an earlier failure");
}

}  // namespace
}  // namespace nilvo
