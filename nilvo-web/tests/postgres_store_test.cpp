/*
 * Runs the PostgreSQL page store against a real test server. Each test creates its own database
 * from one SQL script holding two sites, eight pages and their links and terms, then opens the
 * store by URI and compares its answers with those rows. The first test covers the queries; the
 * second covers rows that cannot be decoded and connections that fail. The expected ids and depths
 * come straight from the inserted rows, so changing the script means changing them too.
 */
#include "nilvo-web/src/db/postgres/postgres.hpp"

#include "nilvo-postgres/tests/server/postgres_server.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using testing::postgres_server;

// The site of make_site_db.py in the column types the store reads.
constexpr std::string_view kSite = R"(
CREATE TABLE sites (id int4, host text, base_url text, snapshot text, hierarchy text, lowering text,
                    page_count int8, link_count int8);
CREATE TABLE pages (id int8, site_id int8, container text, parent_id int8, kind text, name text, path text,
                    title text, url text, depth int8, tree_rank int8, category text, categories text, tags text,
                    description text, modified_secs int8, modified_off int8, published_secs int8, published_off int8,
                    redirect_to int8, in_degree int8, out_degree int8, mutual_degree int8, pagerank float8,
                    redlinks int8);
CREATE TABLE page_html (page_id int8, html text);
CREATE TABLE links (from_id int8, to_id int8, pos int4);
CREATE TABLE page_terms (page_id int8, term_id int8, pos int4);
INSERT INTO sites VALUES (1, 'w.example', 'https://w.example/', NULL, 'directories', 'nilvo-text-html 0.38.1', 4, 1),
                         (2, 'o.example', 'https://o.example/', '2024-01-01', 'categories', 'nilvo-text-html 0.38.1', 1, 0);
INSERT INTO pages VALUES
 (1, 1, 'pages', NULL, 'dir', 'wiki', 'wiki', NULL, NULL, 1, 1, NULL, '[]', '[]', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0),
 (2, 1, 'pages', 1, 'page', 'A.html', 'wiki/A.html', 'A', 'https://w.example/wiki/A', 2, 2, NULL, '[]', '[]', NULL, NULL, NULL, NULL, NULL, NULL, 1, 0, 0, 0.35, 0),
 (3, 1, 'pages', 1, 'page', 'Main_Page.html', 'wiki/Main_Page.html', 'Main', 'https://w.example/wiki/Main_Page', 2, 3, 'Topics', '["Topics"]', '["Start"]', NULL, 1700000000, 60, NULL, NULL, NULL, 0, 1, 0, 0.15, 1),
 (4, 1, 'pages', 1, 'dir', 'sub', 'wiki/sub', NULL, NULL, 2, 4, NULL, '[]', '[]', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0),
 (5, 1, 'pages', 4, 'page', 'index.html', 'wiki/sub/index.html', 'Sub', NULL, 3, 5, NULL, '[]', '[]', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0.5, 0),
 (6, 1, 'categories', NULL, 'category', 'Topics', 'Topics', 'Topics', NULL, 1, 1, NULL, '[]', '[]', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0),
 (7, 1, 'tags', NULL, 'tag', 'Start', 'Start', 'Start', NULL, 1, 1, NULL, '[]', '[]', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0, 0),
 (8, 2, 'pages', NULL, 'page', 'Other.html', 'Other.html', 'Other', 'https://o.example/Other', 1, 1, NULL, '[]', '[]', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 1, 0);
INSERT INTO page_html VALUES (3, '<html><body><p>See <a href="A">A</a>.</p></body></html>'),
                             (2, '<html><body><p>A plain page.</p></body></html>');
INSERT INTO links VALUES (3, 2, 1), (3, NULL, 2), (3, 2, 3);
INSERT INTO page_terms VALUES (3, 7, 2), (3, 6, 1);
)";

// Gives each test a database built from the shared script. A failed assertion in SetUp keeps the
// test body from running, so a missing server is reported once with its reason. The extra SQL runs
// after the script and can alter its rows, and an empty string from database() means success.
class PostgresPageStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(postgres_server().running()) << "no test server: " << postgres_server().failure(); }
  std::string site(std::string_view name, std::string_view more = "") {
    EXPECT_EQ(postgres_server().database(name, std::string(kSite) + std::string(more)), "");
    return postgres_server().uri(name);
  }
};

TEST_F(PostgresPageStore, AnswersAsTheSqliteStoreDoes) {
  auto opened = open_postgres_page_store(site("web_answers"));
  ASSERT_TRUE(opened) << opened.error();
  const PostgresStore& store = *opened;
  ASSERT_EQ(store.sites().size(), 2u);
  EXPECT_EQ(store.sites()[1].snapshot, "2024-01-01");
  EXPECT_EQ(store.lowering(), "nilvo-text-html 0.38.1");
  // The fragment is dropped before the lookup, which then matches the stored URL of page 2.
  EXPECT_EQ(store.resolve_url("https://w.example/wiki/A#frag"), PageId{2});
  // Page 5 has no stored URL; it is found through the site's base and its path,
  // wiki/sub/index.html.
  EXPECT_EQ(store.resolve_url("https://w.example/wiki/sub/"), PageId{5});
  EXPECT_EQ(store.resolve_url("https://o.example/Other.html"), PageId{8});  // every site is tried
  // This path is a directory record without an index page, so it resolves to nothing.
  EXPECT_EQ(store.resolve_url("https://w.example/wiki"), std::nullopt);

  // A repeated id and an unknown one: four ids asked, two records returned.
  const std::vector<PageId> asked = {3, 3, 999, 2};
  const std::size_t sent = store.statements_sent();
  EXPECT_EQ(store.pages(asked).size(), 2u);
  // The count rises by one for the whole batch, so a query per id would fail here.
  EXPECT_EQ(store.statements_sent(), sent + 1);  // one array parameter
  const auto main = store.page(3);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->tags, std::vector<std::string>{"Start"});
  EXPECT_EQ(main->pagerank, 0.15);
  EXPECT_EQ(main->modified->as_instant().offset, std::int16_t{60});
  EXPECT_EQ(store.page(999), std::nullopt);
  EXPECT_TRUE(store.html(2));
  // The page exists but has no row in page_html.
  EXPECT_EQ(store.html(5), std::nullopt);
  // The list includes the directory 4 as well as the pages, in tree_rank order.
  EXPECT_EQ(store.children(1, PageContainer::pages, 1), (std::vector<PageId>{2, 3, 4}));
  EXPECT_EQ(store.child_by_name(1, PageContainer::pages, 1, "A.html"), std::vector<PageId>{2});
  // Depth is counted from the page asked about, not taken from the column: page 5 is stored at
  // depth 3 and lies 2 below page 1.
  EXPECT_EQ(store.descendants_of_kind(1, PageContainer::pages, 1, PageKind::page),
            (std::vector<PageDepth>{{2, 1}, {3, 1}, {5, 2}}));
  // Without a parent the count starts above the top level, so the top directory itself is at depth
  // 1.
  EXPECT_EQ(store.descendants_of_kind(1, PageContainer::pages, std::nullopt, PageKind::dir),
            (std::vector<PageDepth>{{1, 1}, {4, 2}}));
  // Links come back in pos order with repeats kept. The row at pos 2 has a null target and is left
  // out. Asked in reverse, page 3 is likewise listed once per link.
  EXPECT_EQ(store.related(3, PageRelation::link, false), (std::vector<PageId>{2, 2}));
  EXPECT_EQ(store.related(2, PageRelation::link, true), (std::vector<PageId>{3, 3}));
  // Page 3 has both a category and a tag in page_terms, and only the category may appear.
  EXPECT_EQ(store.related(3, PageRelation::category, false), std::vector<PageId>{6});
  // Page 6 is a category, yet asking for its members through the tag relation still finds page 3.
  EXPECT_EQ(store.related(6, PageRelation::tag, true), std::vector<PageId>{3});
}

TEST_F(PostgresPageStore, UnreadableRowsFailuresAndSecrets) {
  // The name column must not be null, so this update leaves page 3 in the table but undecodable.
  auto opened = open_postgres_page_store(site("web_rows", "UPDATE pages SET name = NULL WHERE id = 3;"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->page(3), std::nullopt);
  const std::vector<PageId> ids = {2, 3, 4};
  // In a batch the undecodable row is left out and the other two are still returned.
  EXPECT_EQ(opened->pages(ids).size(), 2u);

  std::string uri = postgres_server().uri("web_rows");
  const std::string password = postgres_server().password();
  // An empty password would be found at position 0, and the wrong one would then be inserted at
  // the front of the URI instead of replacing anything.
  ASSERT_FALSE(password.empty());
  const std::size_t at = uri.find(password);
  ASSERT_NE(at, std::string::npos);
  uri.replace(at, password.size(), "wrong-secret");
  const auto refused = open_postgres_page_store(uri);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("connecting: ")) << refused.error();
  // The password in the URI must not reach the error text.
  EXPECT_EQ(refused.error().find("wrong-secret"), std::string::npos);

  // The connection succeeds here, but this database was not given the site tables, so opening
  // fails with an error that mentions sites.
  auto no_sites = open_postgres_page_store(postgres_server().uri("postgres"));
  ASSERT_FALSE(no_sites);
  EXPECT_NE(no_sites.error().find("sites"), std::string::npos) << no_sites.error();
}

}  // namespace
}  // namespace nilvo
