// The source as the engine sees it: foreign keys as links both ways, records,
// row counts once a table is read, and existence.

#include "nilvo-postgres/src/adapter/adapter.hpp"
#include "nilvo-postgres/tests/postgres_fixture.hpp"
#include "nilvo-relational/src/rows/rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::PostgresTest;
using Names = std::vector<std::string>;

class PostgresSource : public PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    if (HasFatalFailure()) return;
    database_ = make_database(
        "CREATE TABLE customers(id integer PRIMARY KEY, name text, note text);"
        "INSERT INTO customers VALUES (1, 'ann', NULL), (2, 'bob', 'x'), (3, 'cy', NULL);"
        "CREATE TABLE orders(id integer PRIMARY KEY, customer integer REFERENCES customers(id));"
        "INSERT INTO orders VALUES (10, 1), (11, 2), (12, 1);"
        "CREATE TABLE words(w text PRIMARY KEY);");
    source_ = open_database(database_);
    ASSERT_NE(source_, nullptr);
  }
  NodeId table(const std::string& name) const { return testing::table_named(*source_, name); }
  Names paths(const std::vector<Link>& links) const {
    Names out;
    for (const Link& link : links) out.push_back(postgres_node_path(*source_, link.node));
    return out;
  }

  std::string database_;
  std::shared_ptr<const PostgresAdapter> source_;
};

// What reaches the server: the open reads the catalog only (one listing, three
// statements a table); a lookup on an unread table is one keyed statement;
// a whole read is one statement.
TEST_F(PostgresSource, StatementsSent) {
  server().statements(database_);
  auto opened = open_postgres_source(server().uri(database_));
  ASSERT_TRUE(opened.has_value()) << chain_text(opened.error());
  const std::vector<std::string> at_open = server().statements(database_);
  EXPECT_EQ(at_open.size(), 1u + 3 * 3);
  for (const std::string& sql : at_open) EXPECT_FALSE(sql.starts_with("SELECT \"")) << sql;
  RelationalModel& model = (*opened)->model();
  EXPECT_TRUE(find_row_by_key(model, "customers", "", Value::integer(1)).has_value());
  EXPECT_EQ(server().statements(database_),
            Names{"SELECT \"id\", \"name\", \"note\" FROM \"public\".\"customers\" WHERE \"id\" IN (1) "
                  "ORDER BY \"customers\".\"id\""});
  EXPECT_FALSE(find_row_by_key(model, "words", "", Value::text("it's")).has_value());
  EXPECT_EQ(server().statements(database_),
            Names{"SELECT \"w\" FROM \"public\".\"words\" WHERE \"w\" IN ('it''s') ORDER BY \"words\".\"w\""});
  EXPECT_EQ((*opened)->children(testing::table_named(**opened, "customers")).size(), 3u);
  // The whole read asks for one row past what it may hold: here the byte
  // budget's, 1 GiB over 384 + 3 x 48 bytes a row, below the row limit.
  EXPECT_EQ(server().statements(database_),
            Names{"SELECT \"id\", \"name\", \"note\" FROM \"public\".\"customers\" ORDER BY \"customers\".\"id\" "
                  "LIMIT 2033602"});
}

TEST_F(PostgresSource, ForeignKeysAreLinksBothWays) {
  const std::vector<NodeId> orders = source_->children(table("orders"));
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(paths(source_->links(orders[0])), Names{"/customers/1"});
  const std::vector<NodeId> customers = source_->children(table("customers"));
  EXPECT_EQ(paths(source_->backlinks(customers[0])), (Names{"/orders/10", "/orders/12"}));
  EXPECT_TRUE(source_->backlinks(customers[2]).empty());
  EXPECT_FALSE(source_->walks_for_references()) << "a whole-arbor walk is refused";
}

TEST_F(PostgresSource, RecordsCountsAndExistence) {
  const NodeId customers = table("customers");
  ChildStep any;
  EXPECT_EQ(source_->child_count(customers, any), std::nullopt) << "unread, the count is not known";
  const std::vector<NodeId> rows = source_->children(customers);
  EXPECT_EQ(source_->child_count(customers, any), std::optional<std::uint64_t>(3));
  EXPECT_EQ(source_->field_names(rows[0]), (Names{"id", "name"})) << "a Null cell is no field";
  EXPECT_EQ(source_->field_names(0), (Names{"customers", "orders", "words"}));
  EXPECT_TRUE(source_->is_attached(rows[2]));
  EXPECT_FALSE(source_->is_attached(table_node_id(3)));
  EXPECT_EQ(postgres_node_path(*source_, source_->children(rows[1])[2]), "/customers/2/note");
}

}  // namespace
}  // namespace nilvo
