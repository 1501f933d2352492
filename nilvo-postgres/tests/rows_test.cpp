// Rows as the source reads them: the statement, the cells by type, the table
// the statement names, keyed reads, and failed reads.

#include "nilvo-postgres/src/rows/rows.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"
#include "nilvo-postgres/tests/postgres_fixture.hpp"
#include "nilvo-relational/src/rows/rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::PostgresTest;
using Names = std::vector<std::string>;

::testing::AssertionResult same_value(const Value& got, const Value& want) {
  if (values_equal(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got tag " << static_cast<int>(got.tag()) << " " << display_text(got)
                                       << ", expected tag " << static_cast<int>(want.tag()) << " "
                                       << display_text(want);
}
Value cell_or_failure(const std::expected<Value, std::string>& cell) { return cell.value_or(Value::text("<failed>")); }
Value property_or_absent(const std::optional<Value>& value) { return value.value_or(Value::text("<absent>")); }

TableRecord record_of(std::string name, std::vector<std::string> columns, std::optional<std::uint64_t> key) {
  TableRecord record;
  record.name = std::move(name);
  record.columns = std::move(columns);
  record.key_column = key;
  return record;
}

TEST(PostgresSelectText, QuotedQualifiedCastAndOrdered) {
  const TableRecord weird = record_of("we\"ird", {"id", "n\"ote", "at"}, 0);
  EXPECT_EQ(postgres_select_text(weird, {"integer", "numeric", "date"}, std::nullopt),
            "SELECT \"id\", \"n\"\"ote\"::text, \"at\"::text FROM \"public\".\"we\"\"ird\" ORDER BY "
            "\"we\"\"ird\".\"id\"");
  const TableRecord plain = record_of("t", {"a"}, std::nullopt);
  EXPECT_EQ(postgres_select_text(plain, {"text"}, "\"a\" IN ('x')"),
            "SELECT \"a\" FROM \"public\".\"t\" WHERE \"a\" IN ('x')");
  EXPECT_EQ(postgres_select_text(weird, {"integer", "text", "text"}, std::nullopt, 5),
            "SELECT \"id\", \"n\"\"ote\", \"at\" FROM \"public\".\"we\"\"ird\" ORDER BY \"we\"\"ird\".\"id\" LIMIT 5");
}

TEST(PostgresCellValue, TypesByOid) {
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(16, "t", false)), Value::boolean(true)));
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(16, "f", false)), Value::boolean(false)));
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(21, "-32768", false)), Value::integer(-32768)));
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(20, "-9223372036854775808", false)), Value::integer(INT64_MIN)));
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(700, "Infinity", false)), Value::real(INFINITY)));
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(701, "-1e+300", false)), Value::real(-1e300)));
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(1700, "1.50", false)), Value::text("1.50")));
  EXPECT_TRUE(same_value(cell_or_failure(postgres_cell_value(23, "", true)), Value::null()));
  // Text no such column could send fails the read instead of guessing.
  const std::pair<std::uint32_t, const char*> bad[] = {{16, "true"}, {23, "1.5"}, {23, ""}, {20, "99999999999999999999"},
                                                       {700, "1.5x"}, {701, "0x10"}};
  for (const auto& [oid, text] : bad) EXPECT_FALSE(postgres_cell_value(oid, text, false).has_value()) << oid << text;
}

class PostgresRows : public PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    if (HasFatalFailure()) return;
    database_ = make_database(
        "CREATE TABLE cells(id integer PRIMARY KEY, r real, r2 real, d double precision, b boolean, n numeric,"
        " c character(5), at date, doc jsonb, list integer[], s smallint, big bigint, v character varying);"
        "INSERT INTO cells VALUES (7, 1.5, 0.1, 0.1, true, 1.50, 'ab', '2024-02-29', '{\"a\": 1}', '{1,2}', -3,"
        " 9007199254740993, '\u00e9');"
        "INSERT INTO cells(id) VALUES (8);"
        "CREATE TABLE \"we\"\"ird\"(\"k\"\"ey\" text PRIMARY KEY); INSERT INTO \"we\"\"ird\" VALUES ('b'), ('a');"
        "CREATE TABLE words(w text PRIMARY KEY, n int); INSERT INTO words VALUES ('it''s', 1), ('a\\b', 2), ('c', 3);"
        "CREATE TABLE pairs(a int, b int, PRIMARY KEY (a, b)); INSERT INTO pairs VALUES (2, 1), (1, 1), (3, 0);"
        // The user's own schema is first in the default search path.
        "CREATE TABLE t(v text); INSERT INTO t VALUES ('public');"
        "CREATE SCHEMA tester; CREATE TABLE tester.t(v text); INSERT INTO tester.t VALUES ('shadow');"
        "CREATE TABLE secret(v text); REVOKE ALL ON secret FROM PUBLIC;");
    source_ = open_database(database_);
    ASSERT_NE(source_, nullptr);
  }
  NodeId table(const std::string& name) const { return testing::table_named(*source_, name); }
  std::vector<Value> cells(NodeId row) const {
    std::vector<Value> out;
    for (const std::string& column : source_->model().tables[id_numbers(row).table - 1].columns)
      out.push_back(source_->property(row, column).value_or(Value::text("<absent>")));
    return out;
  }
  bool loaded(NodeId table_node) const { return source_->metadata(table_node, "loaded")->as_bool(); }

  std::string database_;
  std::shared_ptr<const PostgresAdapter> source_;
};

TEST_F(PostgresRows, CellsByColumnType) {
  const std::vector<NodeId> rows = source_->children(table("cells"));
  ASSERT_EQ(testing::node_names(*source_, rows), (Names{"7", "8"}));
  const std::vector<Value> expected = {
      Value::integer(7),     Value::real(1.5),           Value::real(0.10000000149011612), Value::real(0.1),
      Value::boolean(true),  Value::text("1.50"),        Value::text("ab   "),             Value::text("2024-02-29"),
      Value::text("{\"a\": 1}"), Value::text("{1,2}"), Value::integer(-3), Value::integer(9007199254740993),
      Value::text("\u00e9")};
  const std::vector<Value> got = cells(rows[0]);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t c = 0; c < got.size(); ++c) EXPECT_TRUE(same_value(got[c], expected[c])) << "column " << c;
  // NULL cells are no nodes; their property is Null.
  EXPECT_EQ(source_->children(rows[1]).size(), 1u);
  EXPECT_TRUE(same_value(property_or_absent(source_->property(rows[1], "r")), Value::null()));
}

TEST_F(PostgresRows, NamesWithQuotesKeyOrderAndPositions) {
  EXPECT_EQ(testing::node_names(*source_, source_->children(table("we\"ird"))), (Names{"a", "b"}));
  // No key column: named by position in the read, in the server's order.
  const std::vector<NodeId> pairs = source_->children(table("pairs"));
  EXPECT_EQ(testing::node_names(*source_, pairs), (Names{"1", "2", "3"}));
  EXPECT_EQ(postgres_node_path(*source_, pairs[0]), "/pairs/1");
}

TEST_F(PostgresRows, ThePublicTableIsReadWhateverTheSearchPath) {
  const std::vector<NodeId> rows = source_->children(table("t"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(same_value(property_or_absent(source_->property(rows[0], "v")), Value::text("public")));
}

TEST_F(PostgresRows, KeyedReadsAreConditionsAndWholeReadsWhenNoLiteralFits) {
  RelationalModel& model = source_->model();
  const NodeId words = table("words");
  auto found = find_row_by_key(model, "words", "", Value::text("it's"));
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(same_value(property_or_absent(source_->property(*found, "n")), Value::integer(1)));
  EXPECT_FALSE(loaded(words)) << "one keyed read, the table unread";
  EXPECT_EQ(source_->metadata(words, "n-loaded")->as_int(), 1);
  // A backslash has no literal that reads the same under every setting: read whole.
  found = find_row_by_key(model, "words", "", Value::text("a\\b"));
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(same_value(property_or_absent(source_->property(*found, "n")), Value::integer(2)));
  EXPECT_TRUE(loaded(words));
  // A key of the wrong type for the column: the server refuses the condition,
  // keyed reads stop and the table is read whole, with nothing recorded.
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_FALSE(find_row_by_key(model, "cells", "", Value::text("x")).has_value());
    EXPECT_TRUE(loaded(table("cells")));
    EXPECT_TRUE(find_row_by_key(model, "cells", "", Value::integer(8)).has_value());
    EXPECT_EQ(take_source_error(), std::nullopt);
  });
  // A table named by position has no keyed read either.
  EXPECT_TRUE(find_row_by_key(model, "pairs", "", Value::integer(2)).has_value());
  EXPECT_TRUE(loaded(table("pairs")));
}

TEST_F(PostgresRows, TablesTheUserCannotReadAreNotListed) {
  ASSERT_EQ(server().sql(database_, "CREATE ROLE reader_" + database_ + " LOGIN PASSWORD 'r';"
                                    "GRANT SELECT ON words TO reader_" + database_ + ";"),
            "");
  auto opened = open_postgres_source("host=127.0.0.1 port=" + std::to_string(server().port()) + " user=reader_" +
                                     database_ + " password=r dbname=" + database_);
  ASSERT_TRUE(opened.has_value()) << chain_text(opened.error());
  EXPECT_EQ(testing::node_names(**opened, (*opened)->children(0)), Names{"words"});
}

// A table replaced since the open by a view that never ends: the whole read
// stops one row past the table's row limit and is refused with its message.
TEST_F(PostgresRows, AnEndlessRelationStopsAtTheRowLimit) {
  const std::string name = make_database("CREATE TABLE endless(x integer);", "endless");
  auto source = open_database(name);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(server().sql(name, "DROP TABLE endless; CREATE VIEW endless AS WITH RECURSIVE n(x) AS "
                               "(SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n;"),
            "");
  source->model().row_limit = 3;
  nilvo::testing::on_fresh_thread([&] {
    const std::vector<NodeId> rows = source->children(testing::table_named(*source, "endless"));
    EXPECT_EQ(testing::node_names(*source, rows), (Names{"1", "2", "3"}));
    EXPECT_EQ(take_source_error(), "loading table 'endless': more than 3 rows");
  });
}

// The byte budget bounds a whole read as its rows arrive: those that fit are
// kept, the read is refused with the budget's message, and the connection
// answers the next read.
TEST_F(PostgresRows, AWholeReadStopsAtItsByteBudget) {
  const std::string name = make_database(
      "CREATE TABLE wide(id integer PRIMARY KEY, t text);"
      "INSERT INTO wide SELECT n, repeat('w', 100000) FROM generate_series(1, 16) AS n;"
      "CREATE TABLE small(id integer PRIMARY KEY); INSERT INTO small VALUES (1), (2);",
      "wide");
  auto source = open_database(name);
  ASSERT_NE(source, nullptr);
  source->model().read_byte_limit = 350'000;
  nilvo::testing::on_fresh_thread([&] {
    const std::vector<NodeId> rows = source->children(testing::table_named(*source, "wide"));
    EXPECT_EQ(testing::node_names(*source, rows), (Names{"1", "2", "3"}));
    EXPECT_EQ(take_source_error(), "loading table 'wide': more than 350000 bytes");
    EXPECT_EQ(source->children(testing::table_named(*source, "small")).size(), 2u);
    EXPECT_EQ(take_source_error(), std::nullopt);
  });
}

// The schema stays as read at open: a table dropped since fails its read with
// the server's message, recorded once; the connection stays usable.
TEST_F(PostgresRows, AFailedReadIsRecordedWithTheServersMessage) {
  ASSERT_EQ(server().sql(database_, "DROP TABLE public.t;"), "");
  nilvo::testing::on_fresh_thread([&] {
    EXPECT_TRUE(source_->children(table("t")).empty());
    EXPECT_EQ(take_source_error(), "loading table 't': ERROR:  relation \"public.t\" does not exist at character 17");
    EXPECT_EQ(source_->children(table("words")).size(), 3u);
    EXPECT_EQ(take_source_error(), std::nullopt);
  });
}

}  // namespace
}  // namespace nilvo
