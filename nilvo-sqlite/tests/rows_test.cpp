// Row reads: the whole read with and without rowid, cell values, the keyed
// read's parameters, and quoting.

#include "nilvo-sqlite/src/adapter/adapter.hpp"
#include "nilvo-sqlite/src/open/open.hpp"
#include "nilvo-sqlite/src/rows/rows.hpp"
#include "nilvo-sqlite/src/schema/schema.hpp"
#include "nilvo-sqlite/tests/sqlite_files.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::SqliteFileTest;

class SqliteRows : public SqliteFileTest {
 protected:
  // The database's connection and its tables as the model keeps them.
  void open_tables(const std::string& name) {
    auto opened = open_sqlite_readonly(name);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    connection_ = *opened;
    auto schema = read_sqlite_schema(connection_);
    ASSERT_TRUE(schema.has_value()) << schema.error().message;
    auto model = new_lazy_relational_model(schema->tables, nullptr, max_mounted_table_number);
    ASSERT_TRUE(model.has_value());
    views_ = schema->views;
    model_ = std::move(*model);
  }
  const TableRecord& table(const std::string& name) const {
    return model_.tables[model_.find_table(name).value()];
  }
  SqliteRowidMode mode(const std::string& name) const {
    return views_[model_.find_table(name).value()] ? SqliteRowidMode::by_position : SqliteRowidMode::try_rowid;
  }
  // Each row as "rowid:cell,cell".
  static std::vector<std::string> shown(const RowsOrError& rows) {
    EXPECT_TRUE(rows.has_value()) << rows.error();
    std::vector<std::string> out;
    if (!rows) return out;
    for (const FetchedRow& row : *rows) {
      std::string text = std::to_string(row.rowid.value_or(-1)) + ":";
      for (std::size_t c = 0; c < row.cells.size(); ++c) text += (c ? "," : "") + display_text(row.cells[c]);
      out.push_back(text);
    }
    return out;
  }
  RowsOrError whole(const std::string& name) { return read_sqlite_rows(connection_, table(name), mode(name)); }
  RowsOrError keyed(const std::string& name, bool by_column, std::uint64_t column, std::vector<Value> values) {
    return read_sqlite_rows_by_value(connection_, table(name), by_column, column, values, mode(name));
  }

  SharedSqliteConnection connection_;
  RelationalModel model_;
  std::vector<bool> views_;
};

using Strings = std::vector<std::string>;

TEST_F(SqliteRows, WholeReadsWithAndWithoutRowid) {
  make_database("r.db",
                "CREATE TABLE ipk(name, id INTEGER PRIMARY KEY);"
                "INSERT INTO ipk VALUES ('c', 30), ('a', 10), ('b', 20);"
                "CREATE TABLE bare(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
                "INSERT INTO bare VALUES ('z', 1), ('m', 2), ('a', 3);"
                "CREATE VIEW pairs AS SELECT name, id FROM ipk;"
                "CREATE VIEW names AS SELECT name FROM ipk;"
                "CREATE TABLE empty(a);");
  open_tables("r.db");
  EXPECT_EQ(shown(whole("ipk")), (Strings{"10:a,10", "20:b,20", "30:c,30"}));
  // By position, in key order, else in the order of all columns.
  EXPECT_EQ(shown(whole("bare")), (Strings{"1:a,3", "2:m,2", "3:z,1"}));
  EXPECT_EQ(shown(whole("pairs")), (Strings{"1:a,10", "2:b,20", "3:c,30"}));
  EXPECT_EQ(shown(whole("names")), (Strings{"1:a", "2:b", "3:c"}));
  EXPECT_EQ(shown(whole("empty")), Strings{});
  // The library prepares "SELECT rowid" over a view and answers NULL rowids,
  // which is why the source reads a view by position from the start.
  const RowsOrError as_table = read_sqlite_rows(connection_, table("pairs"), SqliteRowidMode::try_rowid);
  ASSERT_FALSE(as_table.has_value());
  EXPECT_EQ(as_table.error(), "sqlite: column 0 (rowid) is NULL, not an integer");
  // No keyed form without rowid: the model reads these whole instead.
  for (const char* name : {"bare", "pairs"}) EXPECT_FALSE(keyed(name, false, KEY_COLUMN, {Value::text("a")}).has_value()) << name;
}

// A bounded read stops at the bound, also over a view that never ends; within
// the bound a view still comes back in the order of its columns.
TEST_F(SqliteRows, BoundedReadsStopAtTheBound) {
  make_database("r.db",
                "CREATE TABLE ipk(name, id INTEGER PRIMARY KEY);"
                "INSERT INTO ipk VALUES ('c', 30), ('a', 10), ('b', 20);"
                "CREATE VIEW backwards AS SELECT name FROM ipk ORDER BY name DESC;"
                "CREATE TABLE bare(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
                "INSERT INTO bare VALUES ('z', 1), ('m', 2), ('a', 3);"
                "CREATE VIEW forever AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                "SELECT x FROM n;");
  open_tables("r.db");
  auto bounded = [&](const std::string& name, std::uint64_t most) {
    return shown(read_sqlite_rows(connection_, table(name), mode(name), most));
  };
  EXPECT_EQ(bounded("forever", 4), (Strings{"1:1", "2:2", "3:3", "4:4"}));
  EXPECT_EQ(bounded("ipk", 2), (Strings{"10:a,10", "20:b,20"}));
  EXPECT_EQ(bounded("bare", 2), (Strings{"1:a,3", "2:m,2"})) << "a stored table: the first in key order";
  EXPECT_EQ(bounded("backwards", 10), (Strings{"1:a", "2:b", "3:c"}));
  EXPECT_EQ(bounded("backwards", 2).size(), 2u);
}

TEST_F(SqliteRows, ARowidColumnThatIsNoIntegerFailsTheRead) {
  make_database("r.db", "CREATE TABLE t2(rowid, b); INSERT INTO t2 VALUES (1, 'p'), ('x', 'q');");
  open_tables("r.db");
  const RowsOrError rows = whole("t2");
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error(), "sqlite: column 0 (rowid) is TEXT, not an integer");
  const RowsOrError found = keyed("t2", true, 1, {Value::text("q")});
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), "column 0 (rowid) is TEXT, not an integer") << "keyed reads give the message alone";
}

TEST_F(SqliteRows, CellsByStorageClass) {
  make_database("c.db",
                "CREATE TABLE c(v INTEGER);"
                "INSERT INTO c VALUES (NULL), (-9223372036854775808), (2.5), ('42'), (X''), (X'00FF10'),"
                "  (CAST(X'41F09F9841FFFE' AS TEXT)), (CAST(X'610062' AS TEXT)), ('caf\xC3\xA9');");
  open_tables("c.db");
  const RowsOrError rows = whole("c");
  ASSERT_TRUE(rows.has_value()) << rows.error();
  const std::vector<Value> expected = {
      Value(),
      Value::integer(INT64_MIN),
      Value::real(2.5),
      // A text of digits in an INTEGER column would be stored as an integer;
      // '42' is, so only the text that cannot convert stays text.
      Value::integer(42),
      Value::text("<blob 0 bytes>"),
      Value::text("<blob 3 bytes>"),
      Value::text("A\xEF\xBF\xBD" "A\xEF\xBF\xBD\xEF\xBF\xBD"),  // one U+FFFD per maximal bad sequence
      Value::text(std::string("a\0b", 3)),
      Value::text("caf\xC3\xA9"),
  };
  ASSERT_EQ(rows->size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(display_text((*rows)[r].cells.at(0)), display_text(expected[r])) << "row " << r;
    EXPECT_EQ((*rows)[r].cells.at(0).tag(), expected[r].tag()) << "row " << r;
  }
  // The storage class decides, never the declared type.
  make_database("t.db", "CREATE TABLE t(v); INSERT INTO t VALUES ('42');");
  open_tables("t.db");
  const RowsOrError text = whole("t");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->at(0).cells.at(0).tag(), ValueTag::Text);
  EXPECT_EQ(text->at(0).cells.at(0).as_text(), "42");
}

// Which rows a keyed read finds over a column without affinity, where the
// integer 1, the real 1.0 and the text '1' are different values: so the rows
// show exactly which parameters were bound.
TEST_F(SqliteRows, KeyedReadParameters) {
  make_database("p.db",
                "CREATE TABLE p(v);"
                "INSERT INTO p(rowid, v) VALUES (1, 1), (2, '1'), (3, -5), (4, '-5'), (5, 1000.0), (6, '1e3'),"
                "  (7, 'abc'), (8, 5), (9, '+5'), (10, '5'), (11, '-'), (12, 'twelve'), (13, 0), (14, '0'),"
                "  (15, 2.5), (16, '2.5'), (17, 'true'), (18, 'false');"
                "CREATE TABLE nokey(a); INSERT INTO nokey(rowid, a) VALUES (3, 'x'), (12, 'y');");
  open_tables("p.db");
  struct Case {
    std::vector<Value> values;
    std::vector<std::int64_t> rowids;
  };
  const Case cases[] = {
      {{Value::boolean(true)}, {1}},
      {{Value::boolean(false)}, {13}},
      {{Value::integer(-5)}, {3, 4}},
      {{Value::real(2.5)}, {15, 16}},
      {{Value::text("1e3")}, {5, 6}},
      {{Value::text("abc")}, {7}},
      {{Value::text("+5")}, {8, 9}},
      {{Value::text("-")}, {11}},
      {{Value::text("99999999999999999999")}, {}},
      {{Value::integer(1), Value::integer(1), Value(), Value::text("1")}, {1, 2}},
  };
  for (const Case& c : cases) {
    const RowsOrError rows = keyed("p", true, 0, c.values);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    std::vector<std::int64_t> rowids;
    for (const FetchedRow& row : *rows) rowids.push_back(row.rowid.value());
    EXPECT_EQ(rowids, c.rowids) << display_text(c.values.front());
  }
  // By row key of a table without key column: the rowid.
  EXPECT_EQ(shown(keyed("nokey", false, KEY_COLUMN, {Value::text("12")})), Strings{"12:y"});
  // Only Nulls: no statement at all, so not even a missing table fails.
  TableRecord gone = table("p");
  gone.name = "no such table";
  const std::vector<Value> nulls = {Value(), Value()};
  const RowsOrError none = read_sqlite_rows_by_value(connection_, gone, true, 0, nulls);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(read_sqlite_rows_by_value(connection_, gone, true, 0, std::vector<Value>{Value::integer(1)}));

  const std::vector<Value> mixed = {Value::text("12"), Value::text("1.5e2"), Value::text(" 7"), Value::text("inf"),
                                    Value::text("")};
  EXPECT_EQ(sqlite_key_parameters(mixed),
            (std::vector<SqliteParameter>{std::int64_t{12}, std::string("12"), 150.0, std::string("1.5e2"),
                                          std::string(" 7"), std::numeric_limits<double>::infinity(), std::string("inf"), std::string("")}));
}

TEST_F(SqliteRows, NamesThatLookLikeSqlAreOnlyNames) {
  make_database("q.db",
                "CREATE TABLE t(a); INSERT INTO t VALUES (1);"
                "CREATE TABLE \"x\"\"; DROP TABLE t; --\"(\"col\"\"umn\", id INTEGER PRIMARY KEY);"
                "INSERT INTO \"x\"\"; DROP TABLE t; --\" VALUES ('v', 4);");
  const std::string before = file_bytes("q.db");
  open_tables("q.db");
  const std::string odd = "x\"; DROP TABLE t; --";
  EXPECT_EQ(table(odd).columns, (Strings{"col\"umn", "id"}));
  EXPECT_EQ(shown(whole(odd)), Strings{"4:v,4"});
  EXPECT_EQ(shown(keyed(odd, true, 0, {Value::text("v")})), Strings{"4:v,4"});
  EXPECT_EQ(shown(keyed(odd, false, KEY_COLUMN, {Value::integer(4)})), Strings{"4:v,4"});
  EXPECT_EQ(shown(whole("t")), Strings{"1:1"});
  EXPECT_EQ(file_bytes("q.db"), before);
}

}  // namespace
}  // namespace nilvo
