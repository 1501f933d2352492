// The Neptune target: endpoints, options, refusals; the endpoint rule and
// the credentials, checked in that order at open.

#include "nilvo-neptune/src/adapter/adapter.hpp"
#include "nilvo-neptune/src/target/target.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace nilvo {
namespace {

TEST(NeptuneTarget, EndpointsAndOptions) {
  const std::pair<const char*, const char*> endpoints[] = {
      {"neptune://h", "https://h:8182"},
      {"neptune://h:8182", "https://h:8182"},
      {"neptune://h:9000/", "https://h:9000"},
      {"neptune://?endpoint=http://127.0.0.1:5/", "http://127.0.0.1:5"},
      {"neptune://ignored?region=r&endpoint=https://db.example//", "https://db.example"},
  };
  for (const auto& [target, endpoint] : endpoints) {
    auto parsed = parse_neptune_target(target);
    ASSERT_TRUE(parsed) << target << ": " << parsed.error().message();
    EXPECT_EQ(parsed->endpoint, endpoint) << target;
  }
  using Keys = std::vector<std::string>;
  const std::pair<const char*, Keys> keys[] = {
      {"neptune://h?key=name,title", {"name", "title"}},
      {"neptune://h?key=a,,b", {"a", "", "b"}},
      {"neptune://h?key=", {""}},
      {"neptune://h?x=1&key=k&key=later", {"k"}},
      {"neptune://h?keys=a", {}},
      {"neptune://h", {}},
  };
  for (const auto& [target, expected] : keys) EXPECT_EQ(parse_neptune_target(target)->keys, expected) << target;
  EXPECT_EQ(parse_neptune_target("neptune://h?region=")->region, "");
  EXPECT_EQ(parse_neptune_target("neptune://h?region=eu-west-1")->region, "eu-west-1");
  for (const char* bad : {"neptune://", "neptune:/h", "neptune:///", "neptune://?region=x"}) {
    auto parsed = parse_neptune_target(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), "neptune target: " + std::string(bad) +
                                            " (expected neptune://HOST[:8182][?region=\xe2\x80\xa6&key=PROP])");
  }
}

// The endpoint rule is applied before any credential is looked for; with a
// good endpoint and no credentials the open fails with the chain's sentence.
TEST(NeptuneTarget, EndpointRuleThenCredentials) {
  ::unsetenv("AWS_ACCESS_KEY_ID");
  ::unsetenv("AWS_SECRET_ACCESS_KEY");
  ::unsetenv("AWS_SESSION_TOKEN");
  ::unsetenv("AWS_PROFILE");
  const char* home = std::getenv("HOME");
  const std::string saved = home != nullptr ? home : "";
  ::setenv("HOME", "/nonexistent-home-for-neptune", 1);
  auto remote = open_neptune_source("neptune://?endpoint=http://10.0.0.1");
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().message(), "neptune: endpoint=http://10.0.0.1: must be https (http only to a loopback host)");
  auto unsigned_open = open_neptune_source("neptune://?endpoint=http://127.0.0.1:1&region=us-east-1");
  ASSERT_FALSE(unsigned_open);
  EXPECT_EQ(unsigned_open.error().message(),
            "neptune: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)");
  ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace nilvo
