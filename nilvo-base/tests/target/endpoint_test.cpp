#include <gtest/gtest.h>

#include "nilvo-base/src/target/target.hpp"

namespace nilvo {
namespace {

TEST(CheckCredentialEndpoint, HttpsAnywhereHttpOnlyToLoopback) {
  const char* accepted[] = {
      "https://s3.example.com",  "https://10.0.0.1:9000/x", "HTTPS://Blob.Example/",
      "http://127.0.0.1",        "http://127.5.5.5:9000/",  "http://[::1]:10000/devstoreaccount1",
      "http://localhost:4566",   "http://LOCALHOST",        "http://0x7f.1/",  // 127.0.0.1 in another spelling
  };
  for (const char* endpoint : accepted) EXPECT_TRUE(check_credential_endpoint(endpoint).has_value()) << endpoint;
  const char* refused[] = {
      "http://10.0.0.1",
      "http://localhost.example",
      "http://127.0.0.1@evil.example",  // the host is what follows "@"
      "http://127.0.0.1.evil.example",
      "http://[::2]",
      "http://128.0.0.1",
      "ftp://127.0.0.1",
      "ws://localhost",
      "https://",
      "127.0.0.1:9000",
      "localhost",
      "",
  };
  for (const char* endpoint : refused) {
    const auto checked = check_credential_endpoint(endpoint);
    ASSERT_FALSE(checked.has_value()) << endpoint;
    EXPECT_EQ(checked.error(), "endpoint=" + std::string(endpoint) + ": must be https (http only to a loopback host)");
  }
}

TEST(CheckCredentialEndpoint, MessageHidesUserInformation) {
  const auto checked = check_credential_endpoint("http://user:hunter2@10.0.0.1/");
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "endpoint=http://user:***@10.0.0.1/: must be https (http only to a loopback host)");
}

TEST(StartsWithUrlScheme, AsTheUrlParserReadsIt) {
  const std::pair<const char*, bool> cases[] = {
      {"http://x", true},  {"a+b-c.d:x", true}, {"C:\\x", true},    {" \t\nmailto:x", true}, {"ht\ttp:x", true},
      {"urn:", true},      {"1a:x", false},     {":x", false},      {"a_b:x", false},        {"/a:b", false},
      {"abc", false},      {"", false},         {"ab/c:d", false},  {"-a:x", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(starts_with_url_scheme(text), expected) << text;
}

TEST(SplitQueryPairs, PiecesNamesAndValues) {
  const auto pairs = split_query_pairs("a=1&&b&c=x=y&=z");
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].name, "a");
  EXPECT_EQ(pairs[0].value, "1");
  EXPECT_TRUE(pairs[0].has_value);
  EXPECT_EQ(pairs[1].piece, "b");
  EXPECT_FALSE(pairs[1].has_value);
  EXPECT_EQ(pairs[1].value, "");
  EXPECT_EQ(pairs[2].value, "x=y");
  EXPECT_EQ(pairs[3].name, "");
  EXPECT_EQ(pairs[3].value, "z");
  EXPECT_TRUE(split_query_pairs("").empty());
  // Kept empty pieces: an empty text is one empty piece, as are the gaps between "&"s.
  EXPECT_EQ(split_query_pairs("", true).size(), 1u);
  const auto kept = split_query_pairs("a&&", true);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].piece, "");
  EXPECT_FALSE(kept[2].has_value);
}

TEST(SplitUserInformation, LastAtEndsItFirstColonStartsThePassword) {
  struct Case {
    std::string_view text;
    bool has_user;
    std::string_view user;
    std::optional<std::string_view> password;
    std::string_view rest;
  };
  const Case cases[] = {
      {"host:1/db", false, "", std::nullopt, "host:1/db"},
      {"ann@host", true, "ann", std::nullopt, "host"},
      {"ann:pw@host:7687", true, "ann", "pw", "host:7687"},
      {"ann:p@ss:w@host/db", true, "ann", "p@ss:w", "host/db"},  // the last "@", the first ":"
      {"ann:@host", true, "ann", "", "host"},
      {":pw@host", true, "", "pw", "host"},
      {"@host", true, "", std::nullopt, "host"},
      {"ann:pw@", true, "ann", "pw", ""},
      {"", false, "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const UserInformationSplit split = split_user_information(c.text);
    EXPECT_EQ(split.rest, c.rest) << c.text;
    ASSERT_EQ(split.user_information.has_value(), c.has_user) << c.text;
    if (!c.has_user) continue;
    EXPECT_EQ(split.user_information->user, c.user) << c.text;
    EXPECT_EQ(split.user_information->password, c.password) << c.text;
  }
}

}  // namespace
}  // namespace nilvo
