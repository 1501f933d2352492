// The source as the engine sees it: names, paths, records and existence,
// keyed reads that leave a table unread, and failed reads.

#include "nilvo-sqlite/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-relational/src/rows/rows.hpp"
#include "nilvo-sqlite/tests/sqlite_files.hpp"
#include "nilvo-base/tests/support/heap_peak.hpp"
#include "nilvo-sqlite/src/open/open.hpp"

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

// The byte budget bounds the read as it goes: a stored table keeps the rows
// that fit; a view is walked within the bound before it is sorted, so one past
// the bound holds nothing; a view the library cannot sort within its ceiling
// is refused with the byte bound's message, not the library's.
TEST_F(SqliteSource, AWholeReadStopsAtItsByteBudgetAndTheLibraryAtItsCeiling) {
  make_database("wide.db",
                "CREATE VIEW wide AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 16) "
                "SELECT x, printf('%.100000c', 'w') AS t FROM n;"
                "CREATE TABLE stored(x INTEGER PRIMARY KEY, t); INSERT INTO stored SELECT * FROM wide;"
                "CREATE VIEW blobs AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 16) "
                "SELECT x, zeroblob(8000000) AS b FROM n;");
  auto opened = open_sqlite_source("wide.db");
  ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
  const SqliteAdapter& wide = **opened;
  wide.model().read_byte_limit = 350'000;
  nilvo::testing::on_fresh_thread([&] {
    Names rows;
    for (NodeId row : wide.children(table_of(wide, "stored"))) rows.push_back(wide.name(row).value_or("?"));
    EXPECT_EQ(rows, (Names{"1", "2", "3"}));
    EXPECT_EQ(take_source_error(), "loading table 'stored': more than 350000 bytes");
  });
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_TRUE(wide.children(table_of(wide, "wide")).empty());
    EXPECT_EQ(take_source_error(), "loading table 'wide': more than 350000 bytes");
  });
  const sqlite3_int64 ceiling = sqlite3_hard_heap_limit64(32 << 20);
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_TRUE(wide.children(table_of(wide, "blobs")).empty());
    EXPECT_EQ(take_source_error(), "loading table 'blobs': more than 33554432 bytes");
  });
  sqlite3_hard_heap_limit64(ceiling);
}

// Two-integer rows, many of them: what a whole read really holds is what the
// byte budget counts.
void make_counted_rows(const std::string& name, int rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  const std::string script =
      "CREATE TABLE u(a INTEGER, b INTEGER); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
      std::to_string(rows) + ") INSERT INTO u SELECT i, i * 7 FROM c;"
      "CREATE VIEW forever AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n;"
      "CREATE VIEW few AS SELECT a FROM u WHERE a <= 5;";
  EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(SqliteSource, ACountHoldsNoRowAndAWholeReadNoMoreThanItsBudget) {
  make_counted_rows("many.db", 300'000);
  auto opened = open_sqlite_source("many.db");
  ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
  const SqliteAdapter& many = **opened;
  const NodeId u = table_of(many, "u");
  nilvo::testing::on_fresh_thread([&] {
    testing::HeapPeak heap;
    EXPECT_EQ(many.child_count(u, ChildStep{}), 300'000u);
    EXPECT_EQ(take_source_error(), std::nullopt);
    EXPECT_FALSE(many.metadata(u, "loaded")->as_bool());
    // Listed, the same rows hold about 100 MB.
    if (heap.counting()) EXPECT_LT(heap.peak(), 4u << 20);
    EXPECT_EQ(many.child_count(table_of(many, "few"), ChildStep{}), 5u);
  });
  // A view that never ends is counted as far as the row limit.
  many.model().row_limit = 1000;
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_EQ(many.child_count(table_of(many, "forever"), ChildStep{}), 0u);
    EXPECT_EQ(take_source_error(), "loading table 'forever': more than 1000 rows");
  });
  many.model().row_limit = default_table_rows;
  // The read stops where the rows held reach the budget, measured, not where
  // an estimate of them would.
  constexpr std::uint64_t budget = 32u << 20;
  many.model().read_byte_limit = budget;
  nilvo::testing::on_fresh_thread([&] {
    testing::HeapPeak heap;
    const std::vector<NodeId> rows = many.children(u);
    EXPECT_EQ(take_source_error(), "loading table 'u': more than 33554432 bytes");
    EXPECT_GT(rows.size(), 50'000u);
    // The library's page cache and the statement come on top.
    if (heap.counting()) EXPECT_LE(heap.peak(), budget + (4u << 20));
  });
}

// A view that never ends is refused at the byte bound after one walk of it,
// holding none of its rows; the library holds one row at a time meanwhile.
TEST_F(SqliteSource, AnEndlessViewIsRefusedAtTheByteBoundHoldingNothing) {
  make_counted_rows("endless.db", 10);
  auto opened = open_sqlite_source("endless.db");
  ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
  const SqliteAdapter& endless = **opened;
  endless.model().read_byte_limit = 64u << 20;
  nilvo::testing::on_fresh_thread([&] {
    testing::HeapPeak heap;
    EXPECT_TRUE(endless.children(table_of(endless, "forever")).empty());
    EXPECT_EQ(take_source_error(), "loading table 'forever': more than 67108864 bytes");
    if (heap.counting()) EXPECT_LT(heap.peak(), 8u << 20);
  });
}

// Every statement has a step budget: a view that never yields a row is
// refused by it, the source's read and its count alike.
TEST_F(SqliteSource, AStatementStopsAtItsStepBudget) {
  make_database("silent.db",
                "CREATE VIEW silent AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                "SELECT x FROM n WHERE x < 0;");
  const std::uint64_t budget = default_sqlite_step_budget();
  set_default_sqlite_step_budget(200'000);
  auto opened = open_sqlite_source("silent.db");
  set_default_sqlite_step_budget(budget);
  ASSERT_TRUE(opened.has_value()) << testing::display_of(opened.error());
  const SqliteAdapter& silent = **opened;
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_TRUE(silent.children(table_of(silent, "silent")).empty());
    EXPECT_EQ(take_source_error(), "loading table 'silent': sqlite: the statement took more than 200000 steps");
  });
  set_default_sqlite_step_budget(200'000);
  auto again = open_sqlite_source("silent.db");
  set_default_sqlite_step_budget(budget);
  ASSERT_TRUE(again.has_value()) << testing::display_of(again.error());
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_EQ((*again)->child_count(table_of(**again, "silent"), ChildStep{}), 0u);
    EXPECT_EQ(take_source_error(), "loading table 'silent': sqlite: the statement took more than 200000 steps");
  });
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
