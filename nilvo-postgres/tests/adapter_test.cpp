// The source as the engine sees it: foreign keys as links both ways, records,
// row counts once a table is read, and existence.

#include "nilvo-postgres/src/adapter/adapter.hpp"
#include "nilvo-postgres/tests/postgres_fixture.hpp"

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
    source_ = open_database(make_database(
        "CREATE TABLE customers(id integer PRIMARY KEY, name text, note text);"
        "INSERT INTO customers VALUES (1, 'ann', NULL), (2, 'bob', 'x'), (3, 'cy', NULL);"
        "CREATE TABLE orders(id integer PRIMARY KEY, customer integer REFERENCES customers(id));"
        "INSERT INTO orders VALUES (10, 1), (11, 2), (12, 1);"));
    ASSERT_NE(source_, nullptr);
  }
  NodeId table(const std::string& name) const { return testing::table_named(*source_, name); }
  Names paths(const std::vector<Link>& links) const {
    Names out;
    for (const Link& link : links) out.push_back(postgres_node_path(*source_, link.node));
    return out;
  }

  std::shared_ptr<const PostgresAdapter> source_;
};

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
  EXPECT_EQ(source_->field_names(0), (Names{"customers", "orders"}));
  EXPECT_TRUE(source_->is_attached(rows[2]));
  EXPECT_FALSE(source_->is_attached(table_node_id(2)));
  EXPECT_EQ(postgres_node_path(*source_, source_->children(rows[1])[2]), "/customers/2/note");
}

}  // namespace
}  // namespace nilvo
