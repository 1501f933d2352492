// The source as the engine sees it: names, paths, records and existence,
// keyed reads that leave a table unread, and failed reads.

#include "nilvo-sqlite/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-sqlite/tests/sqlite_files.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::SqliteFileTest;
using Names = std::vector<std::string>;

NodeId table_of(const SqliteAdapter& source, const std::string& name) {
  for (NodeId id : source.children(0))
    if (source.name(id) == name) return id;
  ADD_FAILURE() << "no table " << name;
  return 0;
}

class SqliteSource : public SqliteFileTest {
 protected:
  void SetUp() override {
    SqliteFileTest::SetUp();
    make_database("shop.db",
                  "CREATE TABLE customers(id INTEGER PRIMARY KEY, name, note);"
                  "INSERT INTO customers VALUES (1, 'ann', NULL), (2, 'bob', 'x'), (3, 'cy', NULL);"
                  "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), body);"
                  "INSERT INTO orders VALUES (10, 1, '{}'), (11, 2, NULL), (12, 1, NULL);"
                  "CREATE VIEW cities AS SELECT 'oslo' AS c UNION ALL SELECT 'oslo' UNION ALL SELECT 'rome';"
                  "CREATE TABLE t2(rowid, b); INSERT INTO t2 VALUES ('x', 'q');");
    auto opened = open_sqlite_source("shop.db");
    ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
    source_ = *opened;
  }
  NodeId table(const std::string& name) const {
    for (NodeId id : source_->children(0))
      if (source_->name(id) == name) return id;
    ADD_FAILURE() << "no table " << name;
    return 0;
  }
  Names names(const std::vector<NodeId>& ids) const {
    Names out;
    for (NodeId id : ids) out.push_back(source_->name(id).value_or("?"));
    return out;
  }
  bool loaded(NodeId table_node) const { return source_->metadata(table_node, "loaded")->as_bool(); }
  // The rows of the table whose column equals the value, as the engine's child
  // step with one equality asks for them.
  std::vector<NodeId> rows_where(NodeId table_node, const std::string& column, const Value& value) const {
    ChildStep step;
    step.predicates.push_back(StepPredicate{StepPredicateKind::property_equals, column, &value});
    auto answer = source_->step_fast_path(table_node, step);
    EXPECT_TRUE(answer.has_value());
    std::vector<NodeId> ids;
    if (!answer) return ids;
    EXPECT_EQ(answer->applied, std::vector<bool>{true});
    for (const DepthPair& hit : answer->hits) ids.push_back(hit.node);
    return ids;
  }

  std::shared_ptr<const SqliteAdapter> source_;
};

TEST_F(SqliteSource, TablesRowsAndCells) {
  EXPECT_EQ(names(source_->children(0)), (Names{"cities", "customers", "orders", "t2"}));
  const NodeId customers = table("customers");
  const std::vector<NodeId> rows = source_->children(customers);
  EXPECT_EQ(names(rows), (Names{"1", "2", "3"}));
  EXPECT_EQ(names(source_->children(rows[1])), (Names{"id", "name", "note"}));
  EXPECT_EQ(sqlite_node_path(*source_, source_->children(rows[1])[1]), "/customers/2/name");
  EXPECT_EQ(display_text(*source_->default_value(source_->children(rows[1])[1])), "bob");
  EXPECT_EQ(source_kind_word_of<SqliteAdapter>(), "sqlite");
}

TEST_F(SqliteSource, RecordsAndExistence) {
  // The view's one column is its key: a key that repeats is listed once.
  EXPECT_EQ(source_->field_names(table("cities")), (Names{"oslo", "rome"}));
  const std::vector<NodeId> rows = source_->children(table("customers"));
  EXPECT_EQ(source_->field_names(rows[0]), (Names{"id", "name"})) << "a Null cell is no field";
  EXPECT_EQ(source_->field_names(0), (Names{"cities", "customers", "orders", "t2"}));
  EXPECT_TRUE(source_->is_attached(0));
  EXPECT_TRUE(source_->is_attached(table("orders")));
  EXPECT_TRUE(source_->is_attached(rows[2]));
  EXPECT_FALSE(source_->is_attached(table_node_id(4)));
  EXPECT_FALSE(source_->is_attached(table_node_id(4000)));
}

TEST_F(SqliteSource, KeyedLookupsReadOnlyTheRowsConcerned) {
  const NodeId customers = table("customers");
  const std::vector<NodeId> found = rows_where(customers, "name", Value::text("bob"));
  EXPECT_EQ(names(found), Names{"2"});
  EXPECT_FALSE(loaded(customers));
  EXPECT_EQ(source_->metadata(customers, "n-loaded")->as_int(), 1);
  // Referrers of a row: only the orders that point at it are fetched.
  const NodeId orders = table("orders");
  const auto referrers = source_->match_by_value("/orders/*", "customer", std::nullopt, found.front());
  ASSERT_TRUE(referrers.has_value());
  EXPECT_EQ(names(*referrers), Names{"11"});
  EXPECT_FALSE(loaded(orders));
  // A later whole read keeps the ids handed out.
  const std::vector<NodeId> all = source_->children(customers);
  EXPECT_EQ(names(all), (Names{"1", "2", "3"}));
  EXPECT_EQ(all[1], found.front());
  // A view has no keyed read: it is read whole, and answers the same.
  const NodeId cities = table("cities");
  EXPECT_EQ(rows_where(cities, "c", Value::text("rome")).size(), 1u);
  EXPECT_TRUE(loaded(cities));
}

TEST_F(SqliteSource, AFailedReadIsRecordedAndListsNothing) {
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_TRUE(source_->children(table("t2")).empty());
    EXPECT_EQ(take_source_error(), "loading table 't2': sqlite: column 0 (rowid) is TEXT, not an integer");
    // The connection stays usable.
    EXPECT_EQ(source_->children(table("customers")).size(), 3u);
    EXPECT_EQ(take_source_error(), std::nullopt);
  });
}

// The table's row limit bounds the read itself: a view that never ends fills
// the table to the limit and the read is refused with the limit's message.
TEST_F(SqliteSource, AnEndlessViewStopsAtTheRowLimit) {
  make_database("endless.db",
                "CREATE VIEW forever AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                "SELECT x FROM n;");
  auto opened = open_sqlite_source("endless.db");
  ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
  const SqliteAdapter& endless = **opened;
  endless.model().row_limit = 3;
  nilvo::testing::on_fresh_thread([&] {
    Names rows;
    for (NodeId row : endless.children(endless.children(0).at(0))) rows.push_back(endless.name(row).value_or("?"));
    EXPECT_EQ(rows, (Names{"1", "2", "3"}));
    EXPECT_EQ(take_source_error(), "loading table 'forever': more than 3 rows");
  });
}

// The byte budget bounds the read as it goes: the rows that fit are kept, the
// read stops before the text that would pass it; and a view that materialises
// more than the library's ceiling fails as out of memory, not as a file.
TEST_F(SqliteSource, AWholeReadStopsAtItsByteBudgetAndTheLibraryAtItsCeiling) {
  make_database("wide.db",
                "CREATE VIEW wide AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 16) "
                "SELECT x, printf('%.100000c', 'w') AS t FROM n;"
                "CREATE VIEW blobs AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 16) "
                "SELECT x, zeroblob(8000000) AS b FROM n;");
  auto opened = open_sqlite_source("wide.db");
  ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
  const SqliteAdapter& wide = **opened;
  wide.model().read_byte_limit = 350'000;
  nilvo::testing::on_fresh_thread([&] {
    Names rows;
    for (NodeId row : wide.children(table_of(wide, "wide"))) rows.push_back(wide.name(row).value_or("?"));
    EXPECT_EQ(rows, (Names{"1", "2", "3"}));
    EXPECT_EQ(take_source_error(), "loading table 'wide': more than 350000 bytes");
  });
  const sqlite3_int64 ceiling = sqlite3_hard_heap_limit64(32 << 20);
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_TRUE(wide.children(table_of(wide, "blobs")).empty());
    const auto error = take_source_error();
    EXPECT_EQ(error.value_or(""), "loading table 'blobs': sqlite: out of memory");
  });
  sqlite3_hard_heap_limit64(ceiling);
}

// A damaged page fails the reads that meet it with the library's message; the
// rest of the file stays readable.
TEST_F(SqliteSource, ADamagedFileFailsOnlyTheReadsThatMeetTheDamage) {
  make_database("big.db",
                "CREATE TABLE big(id INTEGER PRIMARY KEY, v); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                "FROM c WHERE i < 2000) INSERT INTO big SELECT i, printf('%.100c', 'x') FROM c;");
  std::string bytes = file_bytes("big.db");
  ASSERT_GT(bytes.size(), 5u * 4096);
  bytes.replace(3 * 4096, 4096, std::string(4096, '\xA5'));  // one leaf page of rows in the middle
  write("bad.db", bytes);
  auto opened = open_sqlite_source("bad.db");
  ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
  const SqliteAdapter& damaged = **opened;
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_TRUE(find_row_by_key(damaged.model(), "big", "", Value::integer(5)).has_value());
    EXPECT_EQ(take_source_error(), std::nullopt);
    EXPECT_TRUE(damaged.children(table_node_id(0)).empty());
    EXPECT_EQ(take_source_error(), "loading table 'big': sqlite: database disk image is malformed");
  });
}

}  // namespace
}  // namespace nilvo
