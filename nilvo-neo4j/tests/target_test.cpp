// The Neo4j target: endpoints, keys, the Authorization value and refusals
// shown redacted; the request body and the parameter conversion.

#include "nilvo-neo4j/src/http/http.hpp"
#include "nilvo-neo4j/src/target/target.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace nilvo {
namespace {

std::string basic(std::string_view pair) { return "Basic " + base64_encode(pair); }

TEST(Neo4jTarget, EndpointsKeysAndCredentials) {
  ::unsetenv("NILVO_NEO4J_PASS");
  const std::pair<const char*, const char*> endpoints[] = {
      {"neo4j://h:7687", "http://h:7687/db/neo4j/tx/commit"},
      {"neo4j://u:pw@h/movies", "http://h:7474/db/movies/tx/commit"},
      {"neo4j://h/", "http://h:7474/db/neo4j/tx/commit"},
      {"neo4j://h:+80/x?key=a", "http://h:80/db/x/tx/commit"},
      {"neo4j+s://h/g", "https://h:7473/db/g/tx/commit"},
      {"neo4j+s://h:9/g", "https://h:9/db/g/tx/commit"},
  };
  for (const auto& [target, endpoint] : endpoints) {
    auto parsed = parse_neo4j_target(target);
    ASSERT_TRUE(parsed) << target << ": " << parsed.error().message();
    EXPECT_EQ(parsed->endpoint, endpoint) << target;
  }
  EXPECT_EQ(parse_neo4j_target("neo4j://u:pw@h/movies")->authorization, basic("u:pw"));
  EXPECT_EQ(parse_neo4j_target("neo4j://u@h")->authorization, basic("u:"));
  EXPECT_EQ(parse_neo4j_target("neo4j://u:p@ss@h")->authorization, basic("u:p@ss"));
  ::setenv("NILVO_NEO4J_PASS", "from-env", 1);
  EXPECT_EQ(parse_neo4j_target("neo4j://u@h")->authorization, basic("u:from-env"));
  EXPECT_EQ(parse_neo4j_target("neo4j://u:given@h")->authorization, basic("u:given"));
  EXPECT_EQ(parse_neo4j_target("neo4j://h")->authorization, std::nullopt);
  ::unsetenv("NILVO_NEO4J_PASS");
  using Keys = std::vector<std::string>;
  const std::pair<const char*, Keys> keys[] = {
      {"neo4j://h?key=name,title", {"name", "title"}},
      {"neo4j://h?a=1&key=name&key=x", {"name"}},
      {"neo4j://h?key=", {""}},
      {"neo4j://h", {}},
  };
  for (const auto& [target, expected] : keys) EXPECT_EQ(parse_neo4j_target(target)->keys, expected) << target;
  const std::pair<const char*, const char*> refused[] = {
      {"neo4j://h:", "neo4j://h:"},         {"neo4j://h:abc", "neo4j://h:abc"},
      {"neo4j://h:70000", "neo4j://h:70000"}, {"neo4j://", "neo4j://"},
      {"neo4j://:7474", "neo4j://:7474"},   {"neo4j://u:secret@:1/db", "neo4j://u:***@:1/db"},
      {"bolt://h", "bolt://h"},
  };
  for (const auto& [target, shown] : refused) {
    auto parsed = parse_neo4j_target(target);
    ASSERT_FALSE(parsed) << target;
    EXPECT_EQ(parsed.error().message(), "neo4j target: " + std::string(shown) +
                                            " (expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])");
  }
}

TEST(Neo4jRequest, BodyAndParameters) {
  EXPECT_EQ(neo4j_request_body("CALL db.labels()", "{}"),
            R"x({"statements":[{"statement":"CALL db.labels()","parameters":{}}]})x");
  EXPECT_EQ(text_parameters({{"s", "a\"b"}, {"t", "c"}}), R"({"s":"a\"b","t":"c"})");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<Value, const char*> parameters[] = {
      {Value::null(), "null"},
      {Value::boolean(true), "true"},
      {Value::integer(-7), "-7"},
      {Value::real(2.5), "2.5"},
      {Value::real(nan), "null"},
      {Value::real(-std::numeric_limits<double>::infinity()), "null"},
      {Value::text("a\"\\"), R"("a\"\\")"},
      {list_value({Value::integer(1), Value::text("x"), list_value({Value::null()})}), R"([1,"x",[null]])"},
      {Value::record({Field{"k", Value::integer(1)}}), nullptr},
  };
  for (const auto& [value, expected] : parameters) {
    const std::string json = value_to_json_parameter(value);
    if (expected != nullptr) {
      EXPECT_EQ(json, expected);
    } else {
      // Any other kind: the string of its display text, never an object.
      std::string shown;
      display_value(value, shown);
      EXPECT_EQ(json, json_quote(shown));
    }
  }
}

}  // namespace
}  // namespace nilvo
