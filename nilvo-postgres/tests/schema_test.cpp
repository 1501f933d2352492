// The schema read at open: which tables are listed and in what order, their
// columns, key columns and key references.

#include "nilvo-postgres/src/schema/schema.hpp"
#include "nilvo-postgres/tests/postgres_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::PostgresTest;
using Names = std::vector<std::string>;

// The reader returns a value, so it can't use the ASSERT macros, which need a void function. It
// records a failure and hands back an empty schema instead, and the test runs on with that.
class PostgresSchemaListing : public PostgresTest {
 protected:
  PostgresSchema read(const std::string& database) {
    auto connection = connect_postgres(server().uri(database));
    if (!connection) {
      ADD_FAILURE() << connection.error();
      return {};
    }
    auto schema = read_postgres_schema(*connection);
    if (!schema) {
      ADD_FAILURE() << schema.error();
      return {};
    }
    return std::move(*schema);
  }
  static Names table_names(const PostgresSchema& schema) {
    Names out;
    for (const TableSchema& table : schema.tables) out.push_back(table.name);
    return out;
  }
};

TEST_F(PostgresSchemaListing, OnlyBaseTablesOfPublicInNameOrder) {
  const std::string empty = make_database("CREATE VIEW v AS SELECT 1 AS one; CREATE SCHEMA other; CREATE TABLE other.t(a int);",
                                          "_empty");
  // A failed read also gives an empty table list, so this check alone would pass on one; the
  // failure recorded in the reader is what fails the test then.
  EXPECT_TRUE(read(empty).tables.empty());
  const std::string database = make_database(
      "CREATE TABLE zeta(z int); CREATE TABLE \"Alpha\"(a int); CREATE TABLE beta(b int);"
      "CREATE VIEW gamma AS SELECT 1 AS g; CREATE SCHEMA other; CREATE TABLE other.delta(d int);"
      "CREATE FOREIGN DATA WRAPPER nothing; CREATE SERVER nowhere FOREIGN DATA WRAPPER nothing;"
      "CREATE FOREIGN TABLE epsilon(e int) SERVER nowhere;");
  // Tables are created as zeta, Alpha, beta, so a listing in creation order would not match. The
  // view, the foreign table and the table of the other schema must be missing.
  EXPECT_EQ(table_names(read(database)), (Names{"Alpha", "beta", "zeta"}));
}

TEST_F(PostgresSchemaListing, ColumnsTypesAndKeyColumns) {
  const std::string database = make_database(
      "CREATE TABLE one(note text, id integer PRIMARY KEY, amount numeric, at date);"
      "ALTER TABLE one DROP COLUMN at; ALTER TABLE one ADD COLUMN tags text[];"
      "CREATE TABLE two(a int, b int, PRIMARY KEY (a, b));"
      "CREATE TABLE none(x character(3), y double precision, z character varying);");
  const PostgresSchema schema = read(database);
  // Stops the test here on a wrong count, since the lines below index the list.
  ASSERT_EQ(schema.tables.size(), 3u);
  // Name order puts none first, although it is created last.
  const TableSchema& none = schema.tables[0];
  const TableSchema& one = schema.tables[1];
  const TableSchema& two = schema.tables[2];
  EXPECT_EQ(one.columns, (Names{"note", "id", "amount", "tags"})) << "a dropped column leaves no gap";
  // The type lists run parallel to the tables, so index 1 belongs to one. An array column reads as
  // ARRAY, without its element type.
  EXPECT_EQ(schema.column_types[1], (Names{"text", "integer", "numeric", "ARRAY"}));
  // The position counts from zero: id is second in note, id, amount, tags, which gives 1.
  EXPECT_EQ(one.key_column, std::optional<std::uint64_t>(1));
  EXPECT_EQ(two.key_column, std::nullopt) << "a key of two columns names no row";
  EXPECT_EQ(none.key_column, std::nullopt);
  EXPECT_EQ(schema.column_types[0], (Names{"character", "double precision", "character varying"}));
  for (const std::string& type : schema.column_types[0]) EXPECT_TRUE(native_column_type(type)) << type;
  // The last two entries show that the match is exact: a capital letter or a trailing space is
  // enough to be turned down.
  for (const char* type : {"numeric", "ARRAY", "date", "jsonb", "USER-DEFINED", "Text", "text "})
    EXPECT_FALSE(native_column_type(type)) << type;
}

TEST_F(PostgresSchemaListing, ForeignKeysOnePerColumnPairAndOnlyIntoPublic) {
  const std::string database = make_database(
      "CREATE TABLE parent(x int, y int, id int PRIMARY KEY, UNIQUE (x, y));"
      "CREATE SCHEMA other; CREATE TABLE other.parent(id int PRIMARY KEY);"
      "CREATE TABLE child(id int PRIMARY KEY, b int, a int, mine int REFERENCES parent(id),"
      " theirs int REFERENCES other.parent(id), FOREIGN KEY (a, b) REFERENCES parent(x, y));");
  const PostgresSchema schema = read(database);
  // Fixes child at index 0 and parent at index 1 before both are indexed below.
  ASSERT_EQ(table_names(schema), (Names{"child", "parent"}));
  std::vector<std::string> references;
  // The referring column is a position in its own table, while the target is held by name. The key
  // (a, b) to (x, y) gives two entries, a first, although child declares b before a. The key on
  // theirs gives none, even though its target is also called parent.
  for (const KeyReference& r : schema.tables[0].key_references)
    references.push_back(schema.tables[0].columns[r.column] + "->" + r.target_table + "." + r.target_column);
  // Keys in the order they were declared, each one's pairs in the key's own order.
  EXPECT_EQ(references, (Names{"mine->parent.id", "a->parent.x", "b->parent.y"}));
  // A reference is listed only with the table that declares it, not with its target.
  EXPECT_TRUE(schema.tables[1].key_references.empty());
}

}  // namespace
}  // namespace nilvo
