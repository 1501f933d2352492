// Memgraph targets: address, credentials, keys and database, and the refusals.

#include "nilvo-memgraph/src/target/target.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

// Each row parses one target and compares the whole result. A missing port becomes 7687 and a
// missing db becomes memgraph, while an empty "db=" stays empty. The last "@" ends the credentials
// and the first ":" in them ends the user, so "u:p:q@x@h" gives user u and password "p:q@x". Of a
// repeated option the first counts, and "key=" yields one empty name, not an empty list.
TEST(MemgraphTarget, ReadsAddressCredentialsAndOptions) {
  const struct {
    std::string_view target;
    std::string address, user, password;
    std::vector<std::string> keys;
    std::string database;
    bool tls;
  } cases[] = {
      {"memgraph://h:7688?key=name&db=graph2", "h:7688", "", "", {"name"}, "graph2", false},
      {"memgraph://h", "h:7687", "", "", {}, "memgraph", false},
      {"memgraph://u:p@h", "h:7687", "u", "p", {}, "memgraph", false},
      {"memgraph://u@h:1", "h:1", "u", "", {}, "memgraph", false},
      {"memgraph://u:p:q@x@h", "h:7687", "u", "p:q@x", {}, "memgraph", false},
      {"memgraph://h?key=name,title", "h:7687", "", "", {"name", "title"}, "memgraph", false},
      {"memgraph://h?key=", "h:7687", "", "", {""}, "memgraph", false},
      {"memgraph://h?key=a&key=b&db=x&db=y", "h:7687", "", "", {"a"}, "x", false},
      {"memgraph://h?db=", "h:7687", "", "", {}, "", false},
      {"memgraph://[::1]:9", "[::1]:9", "", "", {}, "memgraph", false},
      {"memgraph+s://u:p@h", "h:7687", "u", "p", {}, "memgraph", true},
  };
  for (const auto& each : cases) {
    auto parsed = parse_memgraph_target(each.target);
    // Stops the test here on a refusal, since the checks below dereference the result.
    ASSERT_TRUE(parsed) << each.target;
    EXPECT_EQ(parsed->address, each.address) << each.target;
    EXPECT_EQ(parsed->user, each.user) << each.target;
    EXPECT_EQ(parsed->password, each.password) << each.target;
    EXPECT_EQ(parsed->keys, each.keys) << each.target;
    EXPECT_EQ(parsed->database, each.database) << each.target;
    EXPECT_EQ(parsed->tls, each.tls) << each.target;
  }
}

// A target with credentials but no host is refused, and so is an upper-case scheme: the scheme is
// matched by case.
TEST(MemgraphTarget, RefusesWithTheRedactedTarget) {
  const std::string tail = " (expected memgraph://[USER:PASS@]HOST[:7687][?key=PROP])";
  const std::pair<std::string_view, std::string> cases[] = {
      {"memgraph://", "memgraph target: memgraph://" + tail},
      {"memgraph://?key=a", "memgraph target: memgraph://?key=a" + tail},  // a property name, shown
      {"memgraph://u:secret@", "memgraph target: memgraph://u:***@" + tail},
      {"MEMGRAPH://h", "memgraph target: MEMGRAPH://h" + tail},
      {"neo4j://u:secret@h", "memgraph target: neo4j://u:***@h" + tail},
  };
  for (const auto& [target, expected] : cases) {
    auto parsed = parse_memgraph_target(target);
    ASSERT_FALSE(parsed) << target;
    // Comparing the full message pins the masking as well: the user stays readable and the
    // password becomes "***", even under a scheme that is not accepted.
    EXPECT_EQ(parsed.error().message(), expected) << target;
    EXPECT_EQ(parsed.error().message().find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace nilvo
