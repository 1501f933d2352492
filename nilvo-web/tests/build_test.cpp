/*
 * Builds in-memory stores from literal page entries with parse_wiki_page and checks the records
 * and indexes that come out. The cases follow the build: which entries become pages, how ids,
 * ranks and depths are given out, how category and tag pages are added after them, how the base
 * URL is chosen, and how pages are found by URL. Ids are positions in byte-sorted path order
 * starting at 1, so many expectations can name them as plain numbers.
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

// Wraps a saved page whose head holds just a canonical link; the href is pasted in unescaped, so
// it must not contain a double quote.
std::string canonical(std::string_view href) { return saved_page(R"(<link rel="canonical" href=")" + std::string(href) + R"(">)"); }

std::vector<std::string> paths(const MemoryStore& store) {
  std::vector<std::string> out;
  for (const PageRecord& record : store.page_list) out.push_back(record.path);
  return out;
}

// Gives an empty list both for a missing key and for a key with no children. Tests that care about
// the difference ask children_by_parent directly.
std::vector<PageId> child_list(const MemoryStore& store, PageContainer container, std::optional<PageId> parent) {
  auto found = store.children_by_parent.find(child_list_key(container, parent));
  return found == store.children_by_parent.end() ? std::vector<PageId>{} : found->second;
}

TEST(MemoryBuildOrders, IdsRanksDepthsAndChildLists) {
  MemoryStore store = parse_wiki_page("https://w.example/", std::nullopt,
                                      {{"B.html", saved_page("")}, {"a.html", saved_page("")}, {"a/x.html", saved_page("")}});
  // The directory "a" has no entry of its own; it is recorded because a/x.html lies below it. In
  // bytes "." sorts before "/", which puts a.html ahead of a/x.html and gives the ids 1 to 4 in
  // this order.
  ASSERT_EQ(paths(store), (std::vector<std::string>{"B.html", "a", "a.html", "a/x.html"}));
  const auto rank_depth = [&](std::string_view path) {
    const PageRecord* record = record_at(store, path);
    return std::pair{record->tree_rank, record->depth};
  };
  // Ranks follow a depth-first walk rather than the id order: after B.html comes the directory a,
  // then its child, then a.html. So a/x.html has id 4 but rank 3, while a.html has id 3 but rank
  // 4.
  EXPECT_EQ(rank_depth("B.html"), (std::pair<std::int64_t, std::uint32_t>{1, 1}));
  EXPECT_EQ(rank_depth("a"), (std::pair<std::int64_t, std::uint32_t>{2, 1}));
  EXPECT_EQ(rank_depth("a/x.html"), (std::pair<std::int64_t, std::uint32_t>{3, 2}));
  EXPECT_EQ(rank_depth("a.html"), (std::pair<std::int64_t, std::uint32_t>{4, 1}));
  EXPECT_EQ(record_at(store, "a")->kind, PageKind::dir);
  EXPECT_EQ(record_at(store, "a/x.html")->parent_id, PageId{2});
  EXPECT_EQ(record_at(store, "a/x.html")->name, "x.html");
  // Children in rank order: the top level as the walk numbered it.
  EXPECT_EQ(child_list(store, PageContainer::pages, std::nullopt), (std::vector<PageId>{1, 2, 3}));
  EXPECT_EQ(child_list(store, PageContainer::pages, 2), (std::vector<PageId>{4}));
  // B.html is a page without children, so it gets no key at all rather than an empty list.
  EXPECT_FALSE(store.children_by_parent.contains(child_list_key(PageContainer::pages, 1)));

  // Bytes, not letters or numbers.
  MemoryStore names = parse_wiki_page("https://w.example/", std::nullopt,
                                      {{"alpha.html", saved_page("")}, {"page2.html", saved_page("")},
                                       {"page10.html", saved_page("")}, {"Zeta.html", saved_page("")}});
  // Upper case sorts before lower case, and "page10" before "page2" because "1" is less than "2".
  EXPECT_EQ(paths(names), (std::vector<std::string>{"Zeta.html", "alpha.html", "page10.html", "page2.html"}));
  EXPECT_EQ(record_at(names, "Zeta.html")->tree_rank, 1);
  EXPECT_EQ(record_at(names, "page2.html")->tree_rank, 4);

  std::vector<std::size_t> top = {4, 7, 9};
  auto stack = walk_seed(top);
  ASSERT_EQ(stack.size(), 3u);
  // The seed is stacked in reverse, so that taking from the back visits the first item, 4, first.
  // The second number is the starting depth, 1.
  EXPECT_EQ(stack.back(), (std::pair<std::size_t, std::uint32_t>{4, 1}));
}

TEST(MemoryBuildOrders, TermPagesAndTheirMembers) {
  // The tags are deliberately out of byte order, and T1 repeats t1 in another case, so the page's
  // own order can be told from the order of the tag pages.
  const std::string head_x = R"(<meta property="article:section" content="X"><meta name="keywords" content="t1, t0, T1">)";
  MemoryStore store = parse_wiki_page("https://w.example/", std::nullopt,
                                      {{"p.html", saved_page(head_x)},
                                       {"q.html", saved_page(R"(<meta property="article:section" content="Big Cats">)")}});
  const PageRecord* p = record_at(store, "p.html");
  const PageRecord* big = record_at(store, "Big-Cats", PageContainer::categories);
  const PageRecord* x = record_at(store, "X", PageContainer::categories);
  const PageRecord* t1 = record_at(store, "t1", PageContainer::tags);
  // Stops here if a record was not found, since the lines below dereference all four pointers.
  ASSERT_TRUE(p && big && x && t1);
  EXPECT_EQ(p->categories, (std::vector<std::string>{"X"}));
  // The head reader lists a tag once (case folded), in its order.
  EXPECT_EQ(p->tags, (std::vector<std::string>{"t1", "t0"}));
  // The name and title keep the space; the path used for the lookup above has a hyphen in its
  // place.
  EXPECT_EQ(big->name, "Big Cats");
  EXPECT_EQ(big->title, "Big Cats");
  EXPECT_EQ(big->kind, PageKind::category);
  // Categories after the entries, then tags; ranks restart per container.
  EXPECT_EQ(big->id, 3);
  EXPECT_EQ(x->id, 4);
  EXPECT_EQ(t1->id, 6);  // after t0
  EXPECT_EQ(big->tree_rank, 1);
  EXPECT_EQ(t1->tree_rank, 2);
  EXPECT_EQ(record_at(store, "t0", PageContainer::tags)->tree_rank, 1);
  EXPECT_EQ(t1->depth, 1u);
  // The same relation is stored both ways: from a term to its member pages here, and from a page
  // to its terms below.
  EXPECT_EQ(store.members_by_term.at(x->id), (std::vector<PageId>{p->id}));
  EXPECT_EQ(store.members_by_term.at(t1->id), (std::vector<PageId>{p->id}));
  EXPECT_EQ(store.tags_by_page.at(p->id), (std::vector<PageId>{t1->id, t1->id - 1}));  // the page's order
  EXPECT_EQ(store.categories_by_page.at(p->id), (std::vector<PageId>{x->id}));
  EXPECT_EQ(child_list(store, PageContainer::categories, std::nullopt), (std::vector<PageId>{3, 4}));
  EXPECT_EQ(child_list(store, PageContainer::tags, std::nullopt), (std::vector<PageId>{5, 6}));
}

TEST(MemoryBuildFiles, WhichFilesArePagesAndUnderWhichPath) {
  // The mix covers leading "./" and "/", upper-case and short suffixes, other file types, files
  // without a suffix and two entries that reduce to one path.
  MemoryStore store = parse_wiki_page(
      "https://w.example/", std::nullopt,
      {{"./docs/A.HTML", saved_page("<title>A</title>")},
       {"/docs/b.htm", saved_page("")},
       {"notes.txt", saved_page("")},
       {"image.png", "<svg/>"},
       {"README", " \n <html><head><title>r</title></head></html>"},
       {"LICENSE", "MIT <html>"},
       {"a.html", saved_page("<title>first</title>")},
       {"./a.html", saved_page("<title>second</title>")},
       {"a/b.html", saved_page("")},
       {"a/c/d.html", saved_page("")}});
  // README counts as a page because its text opens with an html element after white space; LICENSE
  // mentions one only after other text and is left out.
  EXPECT_EQ(paths(store),
            (std::vector<std::string>{"README", "a", "a.html", "a/b.html", "a/c", "a/c/d.html", "docs", "docs/A.HTML",
                                      "docs/b.htm"}));
  // "./a.html" reduces to "a.html", and the later entry replaces the earlier one.
  EXPECT_EQ(record_at(store, "a.html")->title, "second");
  EXPECT_EQ(record_at(store, "a/c")->kind, PageKind::dir);
  EXPECT_EQ(record_at(store, "a/c/d.html")->parent_id, record_at(store, "a/c")->id);
  // Of the nine records, the directories a, a/c and docs have no HTML, which leaves six.
  EXPECT_EQ(store.html_by_page.size(), 6u);
  EXPECT_FALSE(store.html_by_page.contains(record_at(store, "a")->id));

  // An extension-less page and a directory of the same path: both recorded,
  // the directory first, and the page below it hangs under the page.
  MemoryStore archive = parse_wiki_page("https://w.example/", std::nullopt, {{"a", saved_page("")}, {"a/b.html", saved_page("")}});
  ASSERT_EQ(archive.page_list.size(), 3u);
  EXPECT_EQ(archive.page_list[0].kind, PageKind::dir);
  EXPECT_EQ(archive.page_list[1].kind, PageKind::page);
  EXPECT_EQ(archive.page_list[1].path, "a");
  EXPECT_EQ(archive.page_list[2].parent_id, PageId{2});
  EXPECT_EQ(archive.page_list[2].depth, 2u);
}

TEST(MemoryBuildBase, DerivedGivenAndDefault) {
  // Returns the only site record of a fresh store. An empty given base leaves the choice to the
  // canonical links of the pages.
  const auto base_of = [](std::vector<PageEntry> entries, std::string_view given = "") {
    return parse_wiki_page(given, std::nullopt, std::move(entries)).sites_list.at(0);
  };
  // The page's path without its .html suffix is taken off the end of the canonical URL, and what
  // remains is the base. In the next case the path includes wiki/, so that part goes too.
  EXPECT_EQ(base_of({{"Main_Page.html", canonical("https://w.example/wiki/Main_Page")}}).base_url,
            "https://w.example/wiki/");
  EXPECT_EQ(base_of({{"wiki/Main_Page.html", canonical("https://w.example/wiki/Main_Page")}}).base_url,
            "https://w.example/");
  // An index page stands for its directory, so the canonical URL is already the base.
  EXPECT_EQ(base_of({{"index.html", canonical("https://w.example/docs/")}}).base_url, "https://w.example/docs/");
  // Both pages could decide; a.html does, as the first by path, although it was passed second.
  EXPECT_EQ(base_of({{"b.html", canonical("https://b.example/b")}, {"a.html", canonical("https://a.example/x/a")}})
                .base_url,
            "https://a.example/x/");
  // A page whose canonical path does not end with its own does not decide.
  EXPECT_EQ(base_of({{"a.html", canonical("https://a.example/other")}, {"b.html", canonical("https://b.example/b")}})
                .base_url,
            "https://b.example/");
  const SiteRecord fallback = base_of({{"a.html", saved_page("")}});
  EXPECT_EQ(fallback.base_url, "https://localhost/");
  EXPECT_EQ(fallback.host, "localhost");
  EXPECT_EQ(base_of({}, "https://x.example/w/").host, "x.example");
  // A base that does not parse is kept word for word, and the host is that text without its
  // trailing slashes.
  const SiteRecord unparsed = base_of({}, "not a url//");
  EXPECT_EQ(unparsed.base_url, "not a url//");
  EXPECT_EQ(unparsed.host, "not a url");
}

TEST(MemoryBuildRecords, UrlsMetadataAndTheUrlIndex) {
  MemoryStore store = parse_wiki_page(
      "https://w.example/wiki/", "snap",
      {{"A.html", saved_page("<title> The  A </title><meta name=\"description\" content=\"about a\">"
                       "<meta property=\"article:modified_time\" content=\"2024-01-02T03:04:05Z\">")},
       {"R.html", saved_page(R"(<link rel="canonical" href="rel/p">)")},
       {"C.html", saved_page(R"(<link rel="canonical" href="https://w.example/wiki/Same#">)")},
       {"D.html", saved_page(R"(<link rel="canonical" href="https://w.example/wiki/Same">)")}});
  const PageRecord* a = record_at(store, "A.html");
  EXPECT_EQ(a->url, "https://w.example/wiki/A.html");
  // White space around the title is dropped and runs inside it shrink to one space.
  EXPECT_EQ(a->title, "The A");
  EXPECT_EQ(a->description, "about a");
  ASSERT_TRUE(a->modified);
  EXPECT_TRUE(a->modified->is(ValueTag::Instant));
  // A relative canonical link is stored as written, not resolved against the base, and is indexed
  // under that same text below.
  EXPECT_EQ(record_at(store, "R.html")->url, "rel/p");
  // Both keys drop the trailing "#"; the higher id wins.
  EXPECT_EQ(store.page_by_url.at("https://w.example/wiki/Same"), record_at(store, "D.html")->id);
  EXPECT_EQ(store.page_by_url.at("rel/p"), record_at(store, "R.html")->id);
  EXPECT_EQ(store.sites_list.at(0).snapshot, "snap");
  EXPECT_EQ(store.sites_list.at(0).page_count, 4);
  EXPECT_EQ(store.lowering(), "nilvo-text-html 0.38.1");

  MemoryStore unparsed = parse_wiki_page("no base", std::nullopt, {{"A.html", saved_page("")}});
  // With no canonical link and a base that does not parse, there is nothing to form a URL from.
  EXPECT_EQ(unparsed.page_list.at(0).url, std::nullopt);

  MemoryStore empty = parse_wiki_page("", std::nullopt, {{"notes.txt", "x"}});
  ASSERT_EQ(empty.sites().size(), 1u);
  EXPECT_TRUE(empty.page_list.empty());
  EXPECT_EQ(empty.sites_list[0].page_count, 0);
  EXPECT_EQ(empty.sites_list[0].link_count, 0);
  // Two child lists exist even without pages. Because child_list hides a missing key, the tags key
  // is checked with contains.
  EXPECT_EQ(empty.children_by_parent.size(), 2u);
  EXPECT_TRUE(child_list(empty, PageContainer::categories, std::nullopt).empty());
  EXPECT_TRUE(empty.children_by_parent.contains(child_list_key(PageContainer::tags, std::nullopt)));
}

}  // namespace
}  // namespace nilvo
