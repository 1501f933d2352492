// Opening a database: the connection's settings, the schema listing, key
// columns and key references, and the failures of the open.

#include "nilvo-sqlite/src/adapter/adapter.hpp"
#include "nilvo-sqlite/src/open/open.hpp"
#include "nilvo-sqlite/src/schema/schema.hpp"
#include "nilvo-sqlite/tests/sqlite_files.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nilvo {
namespace {

using testing::SqliteFileTest;

class SqliteSchema : public SqliteFileTest {
 protected:
  static nilvo::SqliteSchema schema_of(const std::string& name) {
    auto connection = open_sqlite_readonly(name);
    EXPECT_TRUE(connection.has_value()) << connection.error().message;
    auto schema = read_sqlite_schema(*connection);
    EXPECT_TRUE(schema.has_value()) << schema.error().message;
    return *schema;
  }
  static std::vector<std::string> table_names(const nilvo::SqliteSchema& schema) {
    std::vector<std::string> names;
    for (const TableSchema& table : schema.tables) names.push_back(table.name);
    return names;
  }
  static const TableSchema& table_named(const nilvo::SqliteSchema& schema, const std::string& name) {
    for (const TableSchema& table : schema.tables)
      if (table.name == name) return table;
    ADD_FAILURE() << "no table " << name;
    return schema.tables.front();
  }
};

TEST_F(SqliteSchema, AnEmptyDatabaseHasARootWithoutChildren) {
  make_database("empty.db", "PRAGMA user_version = 7;");
  auto source = open_sqlite_source("empty.db");
  ASSERT_TRUE(source.has_value()) << testing::display_of(source.error());
  EXPECT_TRUE((*source)->children(0).empty());
}

TEST_F(SqliteSchema, TablesAndViewsInNameOrderWithoutTheLibrarysOwn) {
  make_database("shop.db",
                "CREATE TABLE zeta(id INTEGER PRIMARY KEY AUTOINCREMENT, x);"  // makes sqlite_sequence
                "INSERT INTO zeta(x) VALUES (1);"
                "CREATE TABLE alpha(a); CREATE INDEX alpha_a ON alpha(a); ANALYZE;"  // makes sqlite_stat1
                "CREATE TABLE sqliteX(a); CREATE TABLE SQLITEy(a); CREATE TABLE sqlite(a);"
                "CREATE VIEW mid AS SELECT a FROM alpha;");
  const nilvo::SqliteSchema schema = schema_of("shop.db");
  // "sqlite_%" takes any one character after "sqlite", in any letter case;
  // "sqlite" itself is too short to match.
  EXPECT_EQ(table_names(schema), (std::vector<std::string>{"alpha", "mid", "sqlite", "zeta"}));
  EXPECT_EQ(schema.views, (std::vector<bool>{false, true, false, false}));
}

TEST_F(SqliteSchema, KeyColumns) {
  make_database("keys.db",
                "CREATE TABLE ipk(x, id INTEGER PRIMARY KEY);"
                "CREATE TABLE code(x, c TEXT PRIMARY KEY);"
                "CREATE TABLE pair(a, b, x, PRIMARY KEY (a, b));"
                "CREATE TABLE plain(a, b);"
                "CREATE TABLE bare(a, b, PRIMARY KEY (b)) WITHOUT ROWID;"
                "CREATE VIEW one AS SELECT x FROM ipk;"
                "CREATE VIEW two AS SELECT x, id FROM ipk;");
  const nilvo::SqliteSchema schema = schema_of("keys.db");
  const std::pair<std::string, std::optional<std::uint64_t>> expected[] = {
      {"ipk", 1}, {"code", 1}, {"pair", std::nullopt}, {"plain", std::nullopt},
      {"bare", 1}, {"one", 0},  {"two", std::nullopt},
  };
  for (const auto& [name, key] : expected) EXPECT_EQ(table_named(schema, name).key_column, key) << name;
}

TEST_F(SqliteSchema, ForeignKeysBecomeOneReferencePerColumnPair) {
  make_database("refs.db",
                "CREATE TABLE parent(id INTEGER PRIMARY KEY, u, v, UNIQUE (u, v));"
                "CREATE TABLE child(x, p REFERENCES parent, q REFERENCES parent(u),"
                "  FOREIGN KEY (x, q) REFERENCES parent(u, v));"
                // table_info leaves generated columns out; foreign_key_list names them.
                "CREATE TABLE gen(a, g AS (a + 1) REFERENCES parent(id));");
  const nilvo::SqliteSchema schema = schema_of("refs.db");
  const TableSchema& child = table_named(schema, "child");
  std::vector<std::string> seen;
  for (const KeyReference& reference : child.key_references)
    seen.push_back(reference.target_table + "." + reference.target_column + "<-" +
                   child.columns[static_cast<std::size_t>(reference.column)]);
  std::sort(seen.begin(), seen.end());
  // No column list: the target's row key (an empty target column).
  EXPECT_EQ(seen, (std::vector<std::string>{"parent.<-p", "parent.u<-q", "parent.u<-x", "parent.v<-q"}));
  const TableSchema& generated = table_named(schema, "gen");
  EXPECT_EQ(generated.columns, std::vector<std::string>{"a"});
  EXPECT_TRUE(generated.key_references.empty()) << "a key from a column the table does not list is skipped";
}

TEST_F(SqliteSchema, FilesThatAreNoDatabaseFailTheOpen) {
  write("notes.db", "these are notes, not a database\n");
  const std::pair<std::string, std::string> cases[] = {
      {"notes.db", "sqlite: file is not a database"},
      {"missing.db", "sqlite: unable to open database file"},
  };
  for (const auto& [name, chain] : cases) {
    auto source = open_sqlite_source(name);
    ASSERT_FALSE(source.has_value()) << name;
    EXPECT_EQ(chain_text(source.error()), chain) << name;
  }
  EXPECT_EQ(file_bytes("notes.db"), "these are notes, not a database\n");
  EXPECT_FALSE(std::filesystem::exists("missing.db")) << "a read-only open creates nothing";
}

// The ids number at most 4095 tables bare and 2047 composed; more fail the open
// rather than alias another node.
TEST_F(SqliteSchema, MoreTablesThanTheIdsNumberFailTheOpen) {
  auto tables_script = [](int count) {
    std::string script = "BEGIN;";
    for (int t = 0; t < count; ++t) script += "CREATE TABLE t" + std::to_string(t) + "(a);";
    return script + "COMMIT;";
  };
  make_database("wide.db", tables_script(4096));
  auto bare = open_sqlite_source("wide.db", max_mounted_table_number);
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(testing::display_of(bare.error()), "sqlite: 4096 tables; at most 4095 can be mounted");
  auto composed = open_sqlite_source("wide.db", max_composed_table_number);
  ASSERT_FALSE(composed.has_value());
  EXPECT_EQ(testing::display_of(composed.error()), "sqlite: 4096 tables; at most 2047 can be mounted");
  make_database("fits.db", tables_script(4095));
  auto fits = open_sqlite_source("fits.db", max_mounted_table_number);
  ASSERT_TRUE(fits.has_value()) << testing::display_of(fits.error());
  const std::vector<NodeId> tables = (*fits)->children(0);
  ASSERT_EQ(tables.size(), 4095u);
  EXPECT_EQ((*fits)->parent(tables.back()), NodeId{0});
  EXPECT_EQ(tables.back() & ~mount_inner_mask, 0u) << "the last table's id leaves the mount byte clear";
}

// A database file comes from outside: the connection can write nothing, reads
// a "file:" name as a file, and keeps defensive mode on and the schema untrusted.
TEST_F(SqliteSchema, TheConnectionIsReadOnlyAndDefensive) {
  make_database("plain.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
  std::filesystem::copy_file("plain.db", "file:plain.db?mode=memory");
  const std::string before = file_bytes("plain.db");

  // Write and create flags asked for are dropped.
  auto connection = open_sqlite_readonly("plain.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  auto write = prepare_sqlite(*connection, "INSERT INTO t VALUES (2)");
  ASSERT_TRUE(write.has_value());
  auto stepped = write->step();
  ASSERT_FALSE(stepped.has_value());
  EXPECT_EQ(stepped.error().message, "attempt to write a readonly database");
  EXPECT_EQ(file_bytes("plain.db"), before);
  EXPECT_FALSE(open_sqlite_readonly("new.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).has_value());
  EXPECT_FALSE(std::filesystem::exists("new.db"));

  int defensive = -1;
  sqlite3_db_config((*connection)->handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  EXPECT_EQ(defensive, 1);
  auto trusted = prepare_sqlite(*connection, "PRAGMA trusted_schema");
  ASSERT_TRUE(trusted.has_value() && trusted->step().value_or(false));
  EXPECT_EQ(sqlite3_column_int(trusted->get(), 0), 0);
  // Temporary tables and sorts in memory, never in a file; the library's
  // memory held to its ceiling.
  auto temp_store = prepare_sqlite(*connection, "PRAGMA temp_store");
  ASSERT_TRUE(temp_store.has_value() && temp_store->step().value_or(false));
  EXPECT_EQ(sqlite3_column_int(temp_store->get(), 0), 2);
  const sqlite3_int64 ceiling = sqlite3_hard_heap_limit64(-1);
  EXPECT_GT(ceiling, 0);
  EXPECT_LE(ceiling, sqlite_memory_bound);
  auto loading = prepare_sqlite(*connection, "SELECT load_extension('nothing-here')");
  ASSERT_TRUE(loading.has_value());
  auto loaded = loading->step();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message, "not authorized");

  // Read as a URI this would be an empty database in memory.
  auto named = open_sqlite_source("file:plain.db?mode=memory");
  ASSERT_TRUE(named.has_value()) << testing::display_of(named.error());
  EXPECT_EQ((*named)->children(0).size(), 1u);
  EXPECT_FALSE(open_sqlite_readonly(std::string_view("plain.db\0x", 10)).has_value()) << "a NUL byte is refused";
}

// The library opens the database and its journal with a blocking open, reads
// a device as an empty database and a directory as a disk I/O error: what is
// not a regular file there is refused
// before it is handed the name. The wait is bounded here, so a regression
// fails instead of hanging the run.
TEST_F(SqliteSchema, PipesAndDevicesAreRefusedBeforeTheLibraryOpensThem) {
  make_database("plain.db", "CREATE TABLE t(a);");
  ASSERT_EQ(::mkfifo("pipe.db", 0600), 0);
  ASSERT_EQ(::mkfifo("plain.db-journal", 0600), 0);
  std::filesystem::create_symlink("/dev/zero", "zero.sqlite");
  std::filesystem::create_directory("folder.db");
  const std::pair<const char*, const char*> cases[] = {
      {"pipe.db", "pipe.db: not a regular file"},
      {"zero.sqlite", "zero.sqlite: not a regular file"},
      {"plain.db", "plain.db-journal: not a regular file"},
      {"folder.db", "folder.db: not a regular file"},
  };
  for (const auto& [name, message] : cases) {
    auto opening = std::async(std::launch::async, [name = name] { return open_sqlite_readonly(name); });
    if (opening.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " was waited on";
      for (const char* pipe : {"pipe.db", "plain.db-journal"}) ::close(::open(pipe, O_WRONLY | O_NONBLOCK));
    }
    auto opened = opening.get();
    ASSERT_FALSE(opened.has_value()) << name;
    EXPECT_EQ(opened.error().message, message);
  }
  std::filesystem::remove("plain.db-journal");
  EXPECT_TRUE(open_sqlite_readonly("plain.db").has_value()) << "the database itself is sound";
}

// Each run of a statement has the whole step budget: one that never ends is
// refused a look past it and stays refused until reset; statements nesting on
// one connection count their own steps.
TEST_F(SqliteSchema, EachRunOfAStatementHasItsStepBudget) {
  make_database("steps.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (3);");
  auto connection = open_sqlite_readonly("steps.db");
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  (*connection)->set_step_budget(50'000);
  auto endless = prepare_sqlite(
      *connection, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
  ASSERT_TRUE(endless.has_value());
  for (int run = 0; run < 2; ++run) {
    auto stepped = endless->step();
    ASSERT_FALSE(stepped.has_value());
    EXPECT_EQ(stepped.error().message, "the statement took more than 50000 steps");
    EXPECT_GT(endless->steps_taken(), 50'000u);
    EXPECT_LE(endless->steps_taken(), 50'000u + sqlite_steps_per_look);
    EXPECT_FALSE(endless->step().has_value());
    endless->reset();
  }
  // Small statements run again and again within their budget, also while an
  // outer one is open.
  auto outer = prepare_sqlite(*connection, "SELECT a FROM t");
  ASSERT_TRUE(outer.has_value());
  int rows = 0;
  while (outer->step().value_or(false)) {
    for (int run = 0; run < 50; ++run) {
      auto inner = prepare_sqlite(*connection, "SELECT count(*) FROM t WHERE a >= 1");
      ASSERT_TRUE(inner.has_value() && inner->step().value_or(false));
    }
    ++rows;
  }
  EXPECT_EQ(rows, 3);
  EXPECT_LT(outer->steps_taken(), 50'000u);
}

}  // namespace
}  // namespace nilvo
