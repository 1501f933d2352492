/*
 * Runs the SQLite page store against real database files and checks its answers by fixed ids. A
 * Python script writes a database with two sites into a temporary directory, and
 * open_sqlite_page_store then yields either a store or an error text. One test changes rows
 * through the sqlite3 C interface before the store opens the file, and the last one makes openings
 * that must be refused. The TempDir is declared before the store so that its directory is removed
 * only after the store is gone.
 */
#include "nilvo-web/src/db/sqlite/sqlite.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-web/tests/support/pages.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

namespace nilvo {
namespace {

using testing::TempDir;

// The ids expected in the tests come from the script, so the two must change together. A failed
// run is recorded with EXPECT because the fatal ASSERT macros work only in functions that return
// void.
std::string site_db(const TempDir& dir) {
  const std::string path = dir.path() + "/site.db";
  const std::string command =
      "python3 " + std::string(NILVO_SOURCE_DIR) + "/nilvo-web/tests/data/make_site_db.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

TEST(SqlitePageStore, OpensAndAnswers) {
  NILVO_NEED_TOOL("python3", "python3");
  TempDir dir;
  auto opened = open_sqlite_page_store(site_db(dir));
  ASSERT_TRUE(opened) << opened.error();
  const SqliteStore& store = *opened;
  ASSERT_EQ(store.sites().size(), 2u);
  EXPECT_EQ(store.sites()[0].host, "w.example");
  EXPECT_EQ(store.sites()[1].snapshot, "2024-01-01");
  EXPECT_TRUE(store.sites()[1].hierarchy);
  EXPECT_EQ(store.lowering(), "nilvo-text-html 0.38.1");

  EXPECT_EQ(store.resolve_url("https://w.example/wiki/A#frag"), PageId{2});
  EXPECT_EQ(store.resolve_url("https://w.example/wiki/A.html"), PageId{2});  // by its path
  EXPECT_EQ(store.resolve_url("https://w.example/wiki/sub/"), PageId{5});
  EXPECT_EQ(store.resolve_url("https://o.example/Other"), PageId{8});  // the exact url of the second site
  EXPECT_EQ(store.resolve_url("https://o.example/Other.html"), std::nullopt);  // its path: first site only
  EXPECT_EQ(store.resolve_url("https://w.example/wiki"), std::nullopt);  // a directory is never found

  // A repeated id yields one record and an unknown id none, so four ids give two records.
  const std::vector<PageId> asked = {3, 3, 999, 2};
  const auto records = store.pages(asked);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(store.page(3)->title, "Main");
  EXPECT_EQ(store.page(3)->tags, std::vector<std::string>{"Start"});
  EXPECT_EQ(store.page(3)->modified->as_instant().offset, std::int16_t{60});
  EXPECT_EQ(store.page(999), std::nullopt);
  // The ids cycle through 1 to 8, so each group of 2,000 holds every page 250 times and yields 8
  // records. The last id, at position 4000, is 4000 % 8 + 1 = 1 and forms a group alone, which
  // makes 17 records in all.
  std::vector<PageId> many(4001);
  for (std::size_t at = 0; at < many.size(); ++at) many[at] = static_cast<PageId>(at % 8 + 1);
  const std::size_t before = store.prepared_statements();
  EXPECT_EQ(store.pages(many).size(), 8u + 8u + 1u);  // 2,000 + 2,000 + 1 ids, each page once per statement
  EXPECT_EQ(store.prepared_statements(), before + 3);

  EXPECT_TRUE(store.html(2));
  // Page 5 is of the kind page, as the subtree lists below show, but it has no stored HTML.
  EXPECT_EQ(store.html(5), std::nullopt);
  EXPECT_EQ(store.children(1, PageContainer::pages, std::nullopt), std::vector<PageId>{1});
  EXPECT_EQ(store.children(1, PageContainer::pages, 1), (std::vector<PageId>{2, 3, 4}));
  EXPECT_EQ(store.child_by_name(1, PageContainer::pages, 1, "A.html"), std::vector<PageId>{2});
  EXPECT_EQ(store.child_by_name(1, PageContainer::tags, std::nullopt, "Start"), std::vector<PageId>{7});

  // Page 5 lies in directory 4, which is a child of 1, so it is two levels down here and one level
  // below 4. Directory 4 is passed through but not listed, as its kind differs.
  EXPECT_EQ(store.descendants_of_kind(1, PageContainer::pages, 1, PageKind::page),
            (std::vector<PageDepth>{{2, 1}, {3, 1}, {5, 2}}));
  EXPECT_EQ(store.descendants_of_kind(1, PageContainer::pages, 4, PageKind::page), (std::vector<PageDepth>{{5, 1}}));
  EXPECT_TRUE(store.descendants_of_kind(1, PageContainer::pages, 2, PageKind::page).empty());
  // Without a start the top level itself has depth 1, so directory 4, a child of 1, has depth 2.
  EXPECT_EQ(store.descendants_of_kind(1, PageContainer::pages, std::nullopt, PageKind::dir),
            (std::vector<PageDepth>{{1, 1}, {4, 2}}));

  // Link rows are not merged: page 3 links to page 2 twice, and each direction names the other
  // page twice.
  EXPECT_EQ(store.related(3, PageRelation::link, false), (std::vector<PageId>{2, 2}));
  EXPECT_EQ(store.related(2, PageRelation::link, true), (std::vector<PageId>{3, 3}));
  EXPECT_EQ(store.related(3, PageRelation::category, false), std::vector<PageId>{6});
  EXPECT_EQ(store.related(3, PageRelation::tag, false), std::vector<PageId>{7});
  EXPECT_EQ(store.related(7, PageRelation::tag, true), std::vector<PageId>{3});
  // Page 6 is a category, yet the tag relation read in reverse gives its members as well.
  EXPECT_EQ(store.related(6, PageRelation::tag, true), std::vector<PageId>{3});
  EXPECT_TRUE(store.related(3, PageRelation::redirect, false).empty());
  EXPECT_LE(store.cached_statements(), SqliteStore::statement_cache_size);
}

TEST(SqlitePageStore, RowsThatDoNotDecodeAndTheCache) {
  NILVO_NEED_TOOL("python3", "python3");
  TempDir dir;
  const std::string path = site_db(dir);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A NULL name leaves the row in place but keeps it from becoming a record. This separates
    // calls that read only ids from calls that decode whole rows.
    sqlite3_exec(db, "UPDATE pages SET name = NULL WHERE id = 3; INSERT INTO links VALUES (2, NULL, 1);", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
  }
  auto opened = open_sqlite_page_store(path);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->page(3), std::nullopt);
  const std::vector<PageId> ids = {2, 3, 4};
  // One bad row costs only its own record; pages 2 and 4 still come back.
  EXPECT_EQ(opened->pages(ids).size(), 2u);
  // The child list still names the page; only its record is unreadable.
  EXPECT_EQ(opened->children(1, PageContainer::pages, 1), (std::vector<PageId>{2, 3, 4}));
  // An id column holding NULL in the middle row.
  const std::vector<QueryParam> none;
  // The NULL row is skipped and reading goes on, so the 3 behind it is not lost.
  EXPECT_EQ(opened->query_page_ids("SELECT 1 UNION ALL SELECT NULL UNION ALL SELECT 3", none),
            (std::vector<PageId>{1, 3}));
  // Each number makes a different SQL text, so no statement can be reused. The cache has to fill
  // up to its bound and stay exactly there.
  for (int at = 0; at < 20; ++at)
    opened->query_page_ids("SELECT " + std::to_string(at), none);
  EXPECT_EQ(opened->cached_statements(), SqliteStore::statement_cache_size);
}

TEST(SqlitePageStore, OpenFailures) {
  TempDir dir;
  const std::string missing = dir.path() + "/missing.db";
  // A plain sqlite3_open would create the absent file. Opening a page store must not, which is why
  // the path is checked again after the refusal.
  const auto refused = open_sqlite_page_store(missing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string empty = dir.path() + "/empty.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(empty.c_str(), &db), SQLITE_OK);
    // The table makes this a real database, so the refusal comes from the absent sites table and
    // shows that opening already reads it.
    sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const auto no_sites = open_sqlite_page_store(empty);
  ASSERT_FALSE(no_sites);
  EXPECT_EQ(no_sites.error(), "no such table: sites");
}

}  // namespace
}  // namespace nilvo
