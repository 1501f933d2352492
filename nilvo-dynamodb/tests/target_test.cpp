// The DynamoDB target: the region requests are signed for, the endpoint they
// are posted to, and the targets refused before anything is signed.

#include "nilvo-dynamodb/src/adapter/adapter.hpp"
#include "nilvo-dynamodb/src/target/target.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace nilvo {
namespace {

// SetUp saves and clears these variables and TearDown puts them back. A variable that a test sets
// without listing it here would keep its value for the tests that run after it in the same
// process.
constexpr const char* chain_variables[] = {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN",
                                           "AWS_PROFILE",       "AWS_REGION",            "AWS_DEFAULT_REGION",
                                           "HOME"};

// AWS_REGION=eu-west-1, no credentials and an empty HOME; restored afterwards.
class DynamodbTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : chain_variables) {
      // The value is copied into a string before the variable is removed, because the pointer from
      // getenv need not outlive unsetenv. A variable that was not set gets no entry, which
      // TearDown reads as "unset it again".
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
    // The process id keeps test programs that run at the same time out of each other's home
    // directory. Tests of one process use the same path in turn, so each must remove it when done.
    home_ = std::filesystem::temp_directory_path() / ("nilvo-dynamodb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("AWS_REGION", "eu-west-1", 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    for (const char* name : chain_variables) {
      // Looks for an entry, not for a non-empty value: a variable that was set to an empty text
      // comes back empty rather than unset.
      if (auto found = saved_.find(name); found != saved_.end())
        ::setenv(name, found->second.c_str(), 1);
      else
        ::unsetenv(name);
    }
  }
  std::filesystem::path home_;
  std::map<std::string, std::string> saved_;
};

const std::string expected_form = " (expected dynamodb://[REGION][?endpoint=URL])";

TEST_F(DynamodbTargets, RegionAndEndpoint) {
  struct Row {
    const char* target;
    const char* region;
    const char* endpoint;
  };
  // The first two rows name no region and take it from AWS_REGION. Further down, both closing
  // slashes of an endpoint are dropped, the first of two endpoint parameters wins, endpointx is
  // not read as endpoint, and an empty endpoint stays empty instead of becoming the default host.
  const Row rows[] = {
      {"dynamodb:", "eu-west-1", "https://dynamodb.eu-west-1.amazonaws.com"},
      {"dynamodb://", "eu-west-1", "https://dynamodb.eu-west-1.amazonaws.com"},
      {"dynamodb://us-east-2", "us-east-2", "https://dynamodb.us-east-2.amazonaws.com"},
      {"dynamodb://eu-west-1?endpoint=http://127.0.0.1:5//", "eu-west-1", "http://127.0.0.1:5"},
      // With an endpoint the region only signs, so it is taken unchecked.
      {"dynamodb:/x?endpoint=http://127.0.0.1:5", "/x", "http://127.0.0.1:5"},
      {"dynamodb://?foo=1&endpoint=http://localhost:1&endpoint=https://b", "eu-west-1", "http://localhost:1"},
      {"dynamodb://?endpointx=1&endpoint=https://h.example/p", "eu-west-1", "https://h.example/p"},
      {"dynamodb://r?endpoint=", "r", ""},
  };
  for (const Row& row : rows) {
    auto parsed = parse_dynamodb_target(row.target);
    // A fatal check, since the lines after it read the parsed target and must not run on an error.
    ASSERT_TRUE(parsed) << row.target << ": " << parsed.error().message();
    EXPECT_EQ(parsed->region, row.region) << row.target;
    EXPECT_EQ(parsed->endpoint, row.endpoint) << row.target;
  }
}

TEST_F(DynamodbTargets, RefusedTargets) {
  // A region that could move the default host elsewhere is refused, wherever it came from.
  const std::pair<const char*, const char*> refused[] = {
      {"dynamodb", "dynamodb"},
      {"dynamo://x", "dynamo://x"},
      {"dynamodb:/x", "dynamodb:/x"},
      {"dynamodb://evil.example#", "dynamodb://evil.example#"},
      {"dynamodb://a@b", "dynamodb://a@b"},
      {"dynamodb://h:1", "dynamodb://h:1"},
  };
  for (const auto& [text, shown] : refused) {
    auto parsed = parse_dynamodb_target(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().variant(), DynamodbError::Variant::Target) << text;
    EXPECT_EQ(parsed.error().message(), "dynamodb target: " + std::string(shown) + expected_form);
  }
  ::setenv("AWS_REGION", "x.evil.example/", 1);
  // The region comes from the variable, but the message quotes the target as written, so the
  // refused region does not show in it.
  auto from_environment = parse_dynamodb_target("dynamodb:");
  ASSERT_FALSE(from_environment);
  EXPECT_EQ(from_environment.error().message(), "dynamodb target: dynamodb:" + expected_form);
}

TEST_F(DynamodbTargets, CleartextEndpointAndMissingCredentials) {
  auto remote = parse_dynamodb_target("dynamodb://r?endpoint=http://10.0.0.1:8000");
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().message(),
            "dynamodb: endpoint=http://10.0.0.1:8000: must be https (http only to a loopback host)");
  // The endpoint is refused before the chain is read: no credentials are set here.
  auto opened = open_dynamodb_source("dynamodb://r?endpoint=http://127.0.0.1:9");
  // This endpoint is allowed, so opening gets as far as the credentials, and with the variables
  // cleared and HOME empty it finds none.
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(),
            "dynamodb: no credentials in the chain (set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or "
            "~/.aws/credentials)");
  ::setenv("AWS_ACCESS_KEY_ID", "AK", 1);
  ::setenv("AWS_SECRET_ACCESS_KEY", "SK", 1);
  // The empty endpoint parses and the credentials are now there, so the first request is what
  // fails. Only the start of the message is compared, and the secret key must not appear anywhere
  // in it.
  auto empty = open_dynamodb_source("dynamodb://r?endpoint=");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().message().starts_with("dynamodb: ListTables: ")) << empty.error().message();
  EXPECT_EQ(empty.error().message().find("SK"), std::string::npos);
}

}  // namespace
}  // namespace nilvo
