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

TEST(PostgresRoute, MountsComposedUnlessNoGraft) {
  auto& server = postgres_server();
  ASSERT_TRUE(server.running()) << server.failure();
  ASSERT_EQ(server.database("route_shop", "CREATE TABLE customers(id integer PRIMARY KEY, name text, payload jsonb);"
                                          "INSERT INTO customers VALUES (1, 'ann', '{\"a\": 1}'), (2, 'bob', NULL);"),
            "");
  for (const std::string& target : {server.uri("route_shop"), server.uri("route_shop", "postgres"),
                                    server.settings("route_shop")}) {
    for (const OpenOptions& options : {OpenOptions{}, bare_options()}) {
      auto mounted = open_entry(target, options);
      ASSERT_TRUE(mounted.has_value()) << mounted.error().chain_text();
      EXPECT_EQ(mounted->kind, "postgres");
      const Adapter& source = *mounted->adapter;
      const std::vector<NodeId> tables = source.children(0);
      ASSERT_EQ(tables.size(), 1u);
      const std::vector<NodeId> rows = source.children(tables[0]);
      ASSERT_EQ(rows.size(), 2u);
      // Bare, the database's own paths; composed, the name paths.
      EXPECT_EQ(static_cast<bool>(mounted->locator), options.no_graft);
      if (mounted->locator) {
        EXPECT_EQ(mounted->locator(rows[1]), "/customers/2");
      }
      // A jsonb cell grafts as JSON by its first character, only composed.
      const std::vector<NodeId> payload = source.children_named(rows[0], "payload");
      ASSERT_EQ(payload.size(), 1u);
      EXPECT_EQ(source.children_named(payload[0], "a").size(), options.no_graft ? 0u : 1u) << target;
    }
  }
}

}  // namespace
}  // namespace nilvo
