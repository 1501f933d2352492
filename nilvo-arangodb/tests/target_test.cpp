// The ArangoDB target: base URLs, refusals shown redacted, the Authorization
// value and where the password comes from; the cursor request body.

#include "nilvo-arangodb/src/aql/aql.hpp"
#include "nilvo-arangodb/src/target/target.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace nilvo {
namespace {

// NILVO_ARANGO_PASS set (or unset) for one scope.
class PasswordVariable {
 public:
  explicit PasswordVariable(const char* value) {
    if (value != nullptr) {
      ::setenv("NILVO_ARANGO_PASS", value, 1);
    } else {
      ::unsetenv("NILVO_ARANGO_PASS");
    }
  }
  ~PasswordVariable() { ::unsetenv("NILVO_ARANGO_PASS"); }
};

std::string basic(std::string_view pair) { return "Basic " + base64_encode(pair); }

TEST(ArangoTarget, BaseUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"arango://h/db", "http://h:8529/_db/db"},
      {"arango://h:8529/db", "http://h:8529/_db/db"},
      {"arango://h:9/db", "http://h:9/_db/db"},
      {"arango+s://h/db", "https://h:8529/_db/db"},
      {"arango://h/a/b", "http://h:8529/_db/a/b"},
      {"arango://u:p@h/x?y#z", "http://h:8529/_db/x?y#z"},
  };
  for (const auto& [target, url] : cases) {
    auto parsed = parse_arango_target(target);
    ASSERT_TRUE(parsed) << target << ": " << parsed.error().message();
    EXPECT_EQ(parsed->base_url, url) << target;
  }
}

TEST(ArangoTarget, RefusalsShowNoPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"arango://h", "arango://h"},
      {"arango://h/", "arango://h/"},
      {"arango:///db", "arango:///db"},
      {"arangox://h/db", "arangox://h/db"},
      {"arango+s://", "arango+s://"},
      // The last "@" ends the credentials, so "/x" is theirs and no "/" is left.
      {"arango://u:p@h/x@y", "arango://u:***@y"},
      {"arango://u:pa/ss@h", "arango://u:***@h"},
      {"arango://u:p@ss@h", "arango://u:***@h"},
  };
  for (const auto& [target, shown] : cases) {
    auto parsed = parse_arango_target(target);
    ASSERT_FALSE(parsed) << target;
    EXPECT_EQ(parsed.error().message(),
              "arangodb target: " + std::string(shown) + " (expected arango://[USER:PASS@]HOST[:8529]/DB)");
  }
}

TEST(ArangoTarget, AuthorizationAndThePasswordVariable) {
  {
    PasswordVariable unset(nullptr);
    EXPECT_EQ(parse_arango_target("arango://user@h/db")->authorization, basic("user:"));
    EXPECT_EQ(parse_arango_target("arango://@h/db")->authorization, basic(":"));
    EXPECT_EQ(parse_arango_target("arango://u:p:q@h/db")->authorization, basic("u:p:q"));
    EXPECT_EQ(parse_arango_target("arango://u:p@ss@h/db")->authorization, basic("u:p@ss"));
  }
  {
    PasswordVariable set("s\xc3\xa9" "cret");
    EXPECT_EQ(parse_arango_target("arango://user@h/db")->authorization, basic("user:s\xc3\xa9" "cret"));
    // A password in the target wins; no credentials send no header at all.
    EXPECT_EQ(parse_arango_target("arango://user:given@h/db")->authorization, basic("user:given"));
    EXPECT_EQ(parse_arango_target("arango://h/db")->authorization, std::nullopt);
  }
  {
    PasswordVariable not_utf8("\xff\xfe");
    EXPECT_EQ(parse_arango_target("arango://user@h/db")->authorization, basic("user:"));
  }
}

TEST(ArangoAql, RequestBodyMembersInOrder) {
  EXPECT_EQ(aql_request_body("FOR d IN @@c SORT d._key RETURN d", {{"@c", "people"}}),
            R"({"query":"FOR d IN @@c SORT d._key RETURN d","bindVars":{"@c":"people"},"batchSize":1000})");
  EXPECT_EQ(aql_request_body("RETURN \"\\\"", {{"@ec", "a\"b"}, {"id", "x/y"}}),
            R"({"query":"RETURN \"\\\"","bindVars":{"@ec":"a\"b","id":"x/y"},"batchSize":1000})");
}

}  // namespace
}  // namespace nilvo
