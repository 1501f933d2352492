/*
 * Checks the lookups of the in-memory page store against small sites that parse_wiki_page builds
 * from saved HTML. One fixture, rebuilt for each test that uses it, carries colliding URLs, names
 * repeated at several depths, a shared category and tag, and a few links, so that tie-breaks and
 * ordering show. Ids are given out during the build, so most expectations name a page by its path
 * and turn it into an id through page_id_of. Expected lists are compared in order, not only by
 * content.
 */
#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-web/tests/support/pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::page_id_of;
using testing::record_at;
using testing::saved_page;

// One site for every question: a tree, shared URLs, terms and links.
MemoryStore site() {
  // A.html and B.html both carry this head, which puts them in the category Cats and under the tag
  // t. The reverse relation checks need these two members.
  const std::string tagged = R"(<meta property="article:section" content="Cats"><meta name="keywords" content="t">)";
  return parse_wiki_page(
      "https://w.example/wiki/", std::nullopt,
      {{"A.html", saved_page(tagged, "<a href='B'>b</a><a href='Frag'>f</a>")},
       {"A/index.html", saved_page("")},
       {"B.html", saved_page(tagged + R"(<link rel="canonical" href="https://w.example/shared">)", "<a href='/wiki/A'>a</a>")},
       {"C.html", saved_page(R"(<link rel="canonical" href="https://w.example/shared">)")},
       {"Frag.html", saved_page(R"(<link rel="canonical" href="https://w.example/f#x">)")},
       {"d/e/x.html", saved_page("")},
       {"d/same", saved_page("")},
       {"d/e/same.html", saved_page("")},
       {"d/z.html", saved_page("")},
       {"d/y/same", saved_page("")}});
}

TEST(MemoryQueries, ResolveUrl) {
  const MemoryStore store = site();
  struct Case {
    std::string_view url;
    std::optional<std::string_view> path;  // none: no page
  };
  // A page can be found by its stored URL or by its path below the base. The address /wiki/A gives
  // the path A, whose candidates A, A.html and A/index.html fit two pages here. The path route
  // ignores the port but not the scheme or the host.
  const std::vector<Case> cases = {
      {"https://w.example/wiki/A.html#frag", "A.html"},
      {"https://w.example/shared", "C.html"},  // two pages share it: the higher id
      {"https://w.example/f#x", std::nullopt},  // a stored fragment never matches
      {"https://w.example/wiki/Frag", "Frag.html"},  // but the path does
      {"#x", std::nullopt},
      {"https://other.example/wiki/A", std::nullopt},
      {"http://w.example/wiki/A", std::nullopt},
      {"https://w.example:8443/wiki/A", "A.html"},
      {"https://w.example/wiki/A", "A.html"},  // A.html before A/index.html: the lower id
      {"https://w.example/wiki/A/", "A/index.html"},  // then A, which is only a directory
      {"https://w.example/wiki/d", std::nullopt},  // a directory is never the answer
      {"https://w.example/wiki/d/e/x", "d/e/x.html"},
      {"relative/path", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = store.resolve_url(c.url);
    if (!c.path) {
      EXPECT_EQ(found, std::nullopt) << c.url;
    } else {
      // page_id_of reports a failure of its own when the store lacks the path, so a mistyped path
      // in the table cannot pass unnoticed.
      EXPECT_EQ(found, page_id_of(store, *c.path)) << c.url;
    }
  }
}

TEST(MemoryQueries, ResolveUrlTakesTheLowestIdAmongTheCandidates) {
  // An archive's extension-less page A (id 2, after its directory) and A/index.html.
  const MemoryStore archive = parse_wiki_page("https://w.example/wiki/", std::nullopt,
                                              {{"A/index.html", saved_page("")}, {"A", saved_page("")}});
  // The id expected below holds only if the build makes three records with the page A in second
  // place; the test stops here when it does not.
  ASSERT_EQ(archive.page_list.size(), 3u);
  ASSERT_EQ(archive.page_list[1].kind, PageKind::page);
  // The order of the candidates does not decide. The address /wiki/A/ gives A/index.html first and
  // A second, yet A answers because its id is lower.
  EXPECT_EQ(archive.resolve_url("https://w.example/wiki/A/"), PageId{2});
}

TEST(MemoryQueries, TreeListsAndSubtrees) {
  const MemoryStore store = site();
  const PageId d = page_id_of(store, "d"), e = page_id_of(store, "d/e");
  // Children come back in name order, directories and pages mixed: e, same, y, z.html. The fixture
  // lists d/z.html before d/y/same, so input order would fail here.
  EXPECT_EQ(store.children(1, PageContainer::pages, d),
            (std::vector<PageId>{e, page_id_of(store, "d/same"), page_id_of(store, "d/y"), page_id_of(store, "d/z.html")}));
  // Only direct children are searched: d/y/same ends in the same name but lies one level deeper.
  EXPECT_EQ(store.child_by_name(1, PageContainer::pages, d, "same"), (std::vector<PageId>{page_id_of(store, "d/same")}));
  EXPECT_TRUE(store.child_by_name(1, PageContainer::pages, page_id_of(store, "B.html"), "x").empty());
  EXPECT_EQ(store.child_by_name(1, PageContainer::categories, std::nullopt, "Cats"),
            (std::vector<PageId>{page_id_of(store, "Cats", PageContainer::categories)}));

  // Below d/e only its own pages, although pages of the kind follow it.
  EXPECT_EQ(store.descendants_of_kind(1, PageContainer::pages, e, PageKind::page),
            (std::vector<PageDepth>{{page_id_of(store, "d/e/same.html"), 1}, {page_id_of(store, "d/e/x.html"), 1}}));
  // The start is left out of its own answer, although d is a directory too.
  EXPECT_EQ(store.descendants_of_kind(1, PageContainer::pages, d, PageKind::dir),
            (std::vector<PageDepth>{{e, 1}, {page_id_of(store, "d/y"), 1}}));
  EXPECT_TRUE(store.descendants_of_kind(1, PageContainer::pages, page_id_of(store, "B.html"), PageKind::page).empty());
  const PageId cats = page_id_of(store, "Cats", PageContainer::categories);
  EXPECT_TRUE(store.descendants_of_kind(1, PageContainer::categories, cats, PageKind::category).empty());
  // No start, or a start that names no page: every page of the kind at its own depth.
  const auto all_dirs = store.descendants_of_kind(1, PageContainer::pages, std::nullopt, PageKind::dir);
  EXPECT_EQ(all_dirs, store.descendants_of_kind(1, PageContainer::pages, PageId{9999}, PageKind::dir));
  ASSERT_EQ(all_dirs.size(), 4u);  // A, d, d/e, d/y
  EXPECT_EQ(all_dirs[0], (PageDepth{page_id_of(store, "A"), 1}));
  // Counted from the top, d/e has depth 2; with d as the start it had depth 1 above.
  EXPECT_EQ(all_dirs[2], (PageDepth{e, 2}));
}

TEST(MemoryQueries, RecordsTextsAndRelations) {
  const MemoryStore store = site();
  const PageId a = page_id_of(store, "A.html"), b = page_id_of(store, "B.html");
  const PageId cats = page_id_of(store, "Cats", PageContainer::categories), t = page_id_of(store, "t", PageContainer::tags);
  // Ids run from 1 to the size of the list, so 0 and count + 1 are the nearest values that name no
  // page.
  const auto count = static_cast<PageId>(store.page_list.size());
  EXPECT_EQ(store.page(0), std::nullopt);
  EXPECT_EQ(store.page(count + 1), std::nullopt);
  EXPECT_EQ(store.page(count)->id, count);
  // A bulk read keeps the order asked for and drops ids without a page. The result can be shorter
  // than the request, so callers must match records by id and not by position.
  const std::vector<PageId> asked = {b, 0, a, count + 5};
  const auto records = store.pages(asked);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, b);
  EXPECT_EQ(records[1].id, a);
  EXPECT_TRUE(store.html(a));
  // Directories and category pages have no HTML, which is reported as no value and not as an empty
  // string.
  EXPECT_EQ(store.html(page_id_of(store, "d")), std::nullopt);
  EXPECT_EQ(store.html(cats), std::nullopt);

  EXPECT_EQ(store.related(a, PageRelation::link, false), (std::vector<PageId>{b, page_id_of(store, "Frag.html")}));
  // B.html links to /wiki/A, which both A.html and A/index.html could answer. The link is credited
  // to A.html, the same choice that resolve_url makes.
  EXPECT_EQ(store.related(a, PageRelation::link, true), (std::vector<PageId>{b}));
  EXPECT_EQ(store.related(a, PageRelation::category, false), (std::vector<PageId>{cats}));
  EXPECT_EQ(store.related(a, PageRelation::tag, false), (std::vector<PageId>{t}));
  // Either reverse relation reads the members of the term page.
  EXPECT_EQ(store.related(cats, PageRelation::category, true), (std::vector<PageId>{a, b}));
  EXPECT_EQ(store.related(cats, PageRelation::tag, true), (std::vector<PageId>{a, b}));
  EXPECT_TRUE(store.related(a, PageRelation::redirect, false).empty());
  EXPECT_TRUE(store.related(a, PageRelation::redirect, true).empty());
  EXPECT_TRUE(store.related(0, PageRelation::link, false).empty());
  EXPECT_EQ(store.lowering(), "nilvo-text-html 0.38.1");
  EXPECT_EQ(store.sites().size(), 1u);
}

}  // namespace
}  // namespace nilvo
