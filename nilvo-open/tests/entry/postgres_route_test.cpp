// The database server rows: every prefix reaches the source, a failure comes
// under the row's label with no secret in it, and the mount is bare only with
// no_graft until the composing source lands.

#include "nilvo-open/src/entry/open_entry.hpp"

#include "nilvo-postgres/tests/server/postgres_server.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using testing::postgres_server;

OpenOptions bare_options() {
  OpenOptions bare;
  bare.no_graft = true;
  return bare;
}

TEST(PostgresRoute, FailuresAreLabelledAndHoldNoSecret) {
  // Port 1 on loopback: nobody listens there.
  for (const std::string& target : {std::string("host=127.0.0.1 port=1 password=S3cr3t dbname=app?sslmode=disable"),
                                    std::string("postgres://u:S3cr3t@127.0.0.1:1/app"),
                                    std::string("postgresql://u:S3cr3t@127.0.0.1:1/app")}) {
    for (const OpenOptions& options : {OpenOptions{}, bare_options()}) {
      auto opened = open_entry(target, options);
      ASSERT_FALSE(opened.has_value()) << target;
      const std::string shown = opened.error().chain_text();
      EXPECT_TRUE(shown.starts_with("connecting to PostgreSQL: postgres: connection to server at \"127.0.0.1\", "
                                    "port 1 failed: Connection refused"))
          << shown;
      EXPECT_EQ(shown.find("S3cr3t"), std::string::npos) << shown;
    }
  }
  // The scheme is matched as written.
  auto other = open_entry("POSTGRES://u:S3cr3t@127.0.0.1:1/app", OpenOptions{});
  ASSERT_FALSE(other.has_value());
  EXPECT_TRUE(other.error().chain_text().starts_with("reading POSTGRES://")) << other.error().chain_text();
}

TEST(PostgresRoute, MountsBareOnlyWithNoGraft) {
  auto& server = postgres_server();
  ASSERT_TRUE(server.running()) << server.failure();
  ASSERT_EQ(server.database("route_shop", "CREATE TABLE customers(id integer PRIMARY KEY, name text);"
                                          "INSERT INTO customers VALUES (1, 'ann'), (2, 'bob');"),
            "");
  EXPECT_EQ(open_entry(server.uri("route_shop"), OpenOptions{}).error().chain_text(),
            "not yet supported: route 'compose'");
  for (const std::string& target : {server.uri("route_shop"), server.uri("route_shop", "postgres"),
                                    server.settings("route_shop")}) {
    auto mounted = open_entry(target, bare_options());
    ASSERT_TRUE(mounted.has_value()) << mounted.error().chain_text();
    EXPECT_EQ(mounted->kind, "postgres");
    const std::vector<NodeId> tables = mounted->adapter->children(0);
    ASSERT_EQ(tables.size(), 1u);
    const std::vector<NodeId> rows = mounted->adapter->children(tables[0]);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(mounted->locator);
    EXPECT_EQ(mounted->locator(rows[1]), "/customers/2");
  }
}

}  // namespace
}  // namespace nilvo
