/*
 * Tests the web adapter over a small in-memory site, from node ids and caches to paths, names,
 * traits and URL lookup. Each test builds its own SiteTree, whose adapter reads through a counting
 * store, so expectations can cover both the answers and the number of store reads. Page handles
 * are issued on first use, which makes the order of calls matter wherever a test expects an exact
 * id.
 */
#include "nilvo-web/src/adapter/adapter.hpp"

#include "nilvo-web/tests/support/counting_store.hpp"
#include "nilvo-web/tests/support/pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace nilvo {
namespace {

using testing::CountingStore;
using testing::saved_page;
using testing::StoreCalls;

// The kind of a node is counted in steps of 2^52: sites is 1, a site 2, a container 3 and a page
// 4. The lower bits hold the rest of the key.
constexpr NodeId kUnit = NodeId{1} << 52;

// Five pages under wiki/, chosen to collide. Two names differ only in the case of their extension,
// one page is titled "page" and another is named page.html, and sub/ adds a nested directory.
// Main_Page supplies the host through its canonical link, two keywords that become tags, and a
// link to A.
MemoryStore saved_site() {
  return parse_wiki_page(
      "", std::nullopt,
      {{"wiki/Main_Page.html",
        saved_page(R"(<title>Main</title><link rel="canonical" href="https://w.example/wiki/Main_Page">)"
                   R"(<meta name="keywords" content="Big x, noindex">)",
                   "<p>intro</p><h2 id='s2'>Two</h2><p>one</p><p>two</p><a href='A'>a</a>")},
       {"wiki/A.html", saved_page("<title>page</title>", "<p>A text</p>")},
       {"wiki/A.HTML", saved_page("", "<p>other</p>")},
       {"wiki/page.html", saved_page("", "")},
       {"wiki/sub/x.html", saved_page("", "")}});
}

// The counters must be declared before the adapter, because members are initialised in declaration
// order and the counting store is built from them.
struct SiteTree {
  StoreCalls calls;
  WebAdapter<CountingStore> source{CountingStore(saved_site(), calls)};

  NodeId site() const { return *source.node_id({WebNodeKind::site, 1}); }
  NodeId container(PageContainer which) const { return *source.node_id({WebNodeKind::container, 1, which}); }
  // Walks one segment at a time from the pages container and takes the first match. For
  // wiki/A.html it looks up "wiki", then "A.html", and ends when from reaches 12, past the length
  // of 11. A miss records a failure and returns 0, the root's id.
  NodeId at(std::string_view path) const {
    NodeId node = container(PageContainer::pages);
    std::size_t from = 0;
    while (from <= path.size()) {
      const std::size_t slash = std::min(path.find('/', from), path.size());
      auto found = source.children_named(node, path.substr(from, slash - from));
      EXPECT_FALSE(found.empty()) << path;
      if (found.empty()) return 0;
      node = found.front();
      from = slash + 1;
    }
    return node;
  }
  // Comparing paths keeps expectations independent of the handle numbers inside page node ids.
  std::vector<std::string> paths(const std::vector<NodeId>& nodes) const {
    std::vector<std::string> out;
    for (NodeId node : nodes) out.push_back(source.node_path(node));
    return out;
  }
};

TEST(WebIdentity, IdsAndHandles) {
  SiteTree f;
  const WebSource& source = f.source;
  EXPECT_EQ(source.node_id({WebNodeKind::root}), NodeId{0});
  EXPECT_EQ(source.node_id({WebNodeKind::sites}), kUnit);
  // The site number starts at bit 20, above the 20 bits that hold a text part.
  EXPECT_EQ(source.node_id({WebNodeKind::site, 1}), 2 * kUnit + (NodeId{1} << 20));
  // The 6 is site 1 times 4 plus 2, the value of tags.
  EXPECT_EQ(source.node_id({WebNodeKind::container, 1, PageContainer::tags}), 3 * kUnit + 6 * (NodeId{1} << 20));
  // By the same arithmetic, site 2^30 would need 2^30 * 4 * 2^20 = 2^52, a whole step of the kind
  // number, so no id is given.
  EXPECT_EQ(source.node_id({WebNodeKind::container, NodeId{1} << 30, PageContainer::pages}), std::nullopt);
  // The first page asked for gets handle 0 whatever its page id, and asking again reuses it. This
  // has to run before any lookup that would issue other handles.
  EXPECT_EQ(source.page_node(7), 4 * kUnit);
  EXPECT_EQ(source.page_node(7), 4 * kUnit);
  EXPECT_EQ(source.handle_count(), 1u);
  // Page 3 is the second page seen, so it gets handle 1; the 5 is its text part in the low bits.
  EXPECT_EQ(source.page_node(3, 5), 4 * kUnit + (NodeId{1} << 20) + 5);
  EXPECT_EQ(source.decode_node(4 * kUnit + (NodeId{1} << 20) + 5), (WebNodeKey{WebNodeKind::page, 0, PageContainer::pages, 3, 5}));
  // Ids the source never issued.
  EXPECT_EQ(source.decode_node(4 * kUnit + (NodeId{9} << 20)), std::nullopt);
  // Kind 5 does not exist, and the next id would mean site 0 with container 3, which is no
  // container either.
  EXPECT_EQ(source.decode_node(5 * kUnit), std::nullopt);
  EXPECT_EQ(source.decode_node(3 * kUnit + (NodeId{3} << 20)), std::nullopt);
  EXPECT_EQ(source.node_path(4 * kUnit + (NodeId{9} << 20)), "/?");

  // Text model node n is text part n + 1; the model's root is the page itself.
  const NodeId main = f.at("wiki/Main_Page");
  const auto kids = source.children(main);
  ASSERT_FALSE(kids.empty());
  const auto target = source.text_target(kids.front());
  ASSERT_TRUE(target);
  // The mask keeps the low 20 bits, where the text part is stored.
  EXPECT_EQ(kids.front() & 0xFFFFF, target->node + 1);
  EXPECT_EQ(source.parent(kids.front()), main);
  EXPECT_EQ(source.text_target(main)->node, target->model->root());
  EXPECT_EQ(source.children(main | 0xFFFFE), std::vector<NodeId>{});  // a part past the model
}

TEST(WebCaches, PrefetchAndTheRecordBound) {
  SiteTree f;
  const std::vector<PageId> one = {2};
  f.source.prefetch_records(one);
  // A single id causes no bulk read, so id 2 is still requested in the large batch below.
  EXPECT_TRUE(f.calls.bulk_reads.empty());
  // One more than two full batches of 2,000, so the last read holds a single id. Most of these ids
  // have no page, yet they are requested all the same.
  std::vector<PageId> many(4001);
  for (std::size_t at = 0; at < many.size(); ++at) many[at] = static_cast<PageId>(at + 1);
  f.source.prefetch_records(many);
  EXPECT_EQ(f.calls.bulk_reads, (std::vector<std::size_t>{2000, 2000, 1}));

  // Separate counters keep the reads of the bounded adapter apart from those of the fixture.
  StoreCalls calls;
  WebAdapter<CountingStore> bounded(CountingStore(saved_site(), calls));
  bounded.set_record_cache_bound(3);
  for (PageId id : {1, 2}) bounded.page_record(id);
  bounded.page_record(3);  // two held: enters without emptying
  EXPECT_EQ(bounded.cached_record_count(), 3u);
  bounded.page_record(4);  // three held: emptied first
  EXPECT_EQ(bounded.cached_record_count(), 1u);
  // Taken after page 4 was loaded, so an unchanged count shows that the repeat came from the
  // cache.
  const std::size_t reads = calls.page_reads;
  bounded.page_record(4);
  EXPECT_EQ(calls.page_reads, reads);

  // A page without HTML (the directory) has no model and asks again each time.
  const NodeId wiki = *f.source.children(f.container(PageContainer::pages)).begin();
  const PageId dir = f.source.decode_node(wiki)->page;
  // The count is compared with this starting value because earlier calls may already have read
  // HTML.
  const std::size_t html = f.calls.html_reads;
  EXPECT_EQ(f.source.text_model(dir), nullptr);
  EXPECT_EQ(f.source.text_model(dir), nullptr);
  EXPECT_EQ(f.calls.html_reads, html + 2);
}

TEST(WebPaths, EveryKindOfNode) {
  SiteTree f;
  const WebSource& source = f.source;
  EXPECT_EQ(source.node_path(0), "/");
  EXPECT_EQ(source.node_path(kUnit), "/sites");
  EXPECT_EQ(source.node_path(f.site()), "/sites/w.example");
  EXPECT_EQ(source.node_path(f.container(PageContainer::categories)), "/sites/w.example/categories");
  const NodeId a = f.at("wiki/A.html");
  EXPECT_EQ(source.node_path(a), "/sites/w.example/pages/wiki/A.html");
  const NodeId main = f.at("wiki/Main_Page.html");
  const auto kids = source.children(main);
  ASSERT_EQ(kids.size(), 2u);  // the paragraph, then the section
  const std::vector<NodeId> section = source.children(kids[1]);
  ASSERT_FALSE(section.empty());
  // "one", "two" and the paragraph of the link.
  EXPECT_EQ(source.node_path(section.back()), "/sites/w.example/pages/wiki/Main_Page.html!/section/paragraph[3]");
  // Building the id does not ask whether site 9 exists; the path then has an empty name in place
  // of the host.
  EXPECT_EQ(source.node_path(*source.node_id({WebNodeKind::site, 9})), "/sites/");
  // A page node can likewise be made for an id without a record, and its path shows that id after
  // a question mark.
  EXPECT_EQ(source.node_path(*source.page_node(9999)), "/?9999");
}

TEST(WebNavigation, TreeNamesTraitsAndSteps) {
  SiteTree f;
  const WebSource& source = f.source;
  EXPECT_EQ(source.children(0), std::vector<NodeId>{kUnit});
  EXPECT_EQ(source.parent(kUnit), NodeId{0});
  EXPECT_EQ(source.children(kUnit), std::vector<NodeId>{f.site()});
  EXPECT_EQ(source.name(f.site()), "w.example");
  EXPECT_EQ(source.name(*source.node_id({WebNodeKind::site, 9})), "");
  EXPECT_EQ(source.traits(f.site()), std::vector<std::string>{"site"});
  const NodeId pages = f.container(PageContainer::pages);
  const NodeId wiki = f.at("wiki");
  EXPECT_EQ(source.parent(wiki), pages);

  // "A" finds A.html (no page is named A), the full name finds it directly;
  // A.HTML answers the name test as a page.
  EXPECT_EQ(f.paths(source.children_named(wiki, "A")), (std::vector<std::string>{"/sites/w.example/pages/wiki/A.html"}));
  EXPECT_EQ(source.children_named(wiki, "A.html"), source.children_named(wiki, "A"));
  const NodeId upper = f.at("wiki/A.HTML");
  EXPECT_TRUE(source.name_is(upper, "A"));
  // A leading part of a name is no match; only an HTML extension may be left off.
  EXPECT_FALSE(source.name_is(wiki, "wik"));
  // The tag page keeps the keyword's space, while the trait tested below writes it as Big-x.
  EXPECT_EQ(source.children_named(f.container(PageContainer::tags), "Big x").size(), 1u);
  // "page": the child pages of kind page, and those named or titled "page".
  const auto kind_pages = f.paths(source.children_named(wiki, "page"));
  EXPECT_EQ(kind_pages.size(), 4u);  // A.HTML, A.html, Main_Page.html, page.html; not sub

  // Traits of a page: kind, tags with markers, orphan, then its text root's.
  const auto traits = source.traits(f.at("wiki/Main_Page"));
  // Guards the next check, which reads five elements from the start and would run past the end of
  // a shorter list.
  ASSERT_GE(traits.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(traits.begin(), traits.begin() + 5),
            (std::vector<std::string>{"page", "tag:Big-x", "tag:noindex", "noindex", "orphan"}));
  EXPECT_TRUE(source.has_trait(f.at("wiki/Main_Page"), "tag:Big-x"));
  EXPECT_FALSE(source.has_trait(f.at("wiki/Main_Page"), "category:x"));
  EXPECT_FALSE(source.has_trait(f.at("wiki/A.html"), "orphan"));  // Main_Page links to it
  EXPECT_TRUE(source.has_trait(wiki, "dir"));

  // Kind descendants: one store question per container.
  const auto tags = source.descendants_with_trait(f.site(), "tag");
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 2u);
  // Depth counts from the site: the tags container is 1 and the tag page 2.
  EXPECT_EQ((*tags)[0].depth, 2u);
  EXPECT_EQ(source.name((*tags)[0].node), "Big x");
  const auto below_site = source.descendants_with_trait(f.site(), "page");
  ASSERT_TRUE(below_site);
  EXPECT_EQ(below_site->size(), 5u);
  // The answer is no value rather than an empty list, both for a start that is an HTML page and
  // for a word that names no page kind.
  EXPECT_EQ(source.descendants_with_trait(f.at("wiki/A.html"), "page"), std::nullopt);
  EXPECT_EQ(source.descendants_with_trait(f.site(), "paragraph"), std::nullopt);
}

TEST(WebNavigation, NodeForUrl) {
  SiteTree f;
  const WebSource& source = f.source;
  const NodeId main = f.at("wiki/Main_Page");
  EXPECT_EQ(source.node_for_url("https://elsewhere.example/x"), std::nullopt);
  // An empty fragment, or one that matches nothing in the page, leads to the page itself.
  EXPECT_EQ(source.node_for_url("https://w.example/wiki/Main_Page#"), main);
  EXPECT_EQ(source.node_for_url("https://w.example/wiki/Main_Page#nowhere"), main);
  const auto two = source.node_for_url("https://w.example/wiki/Main_Page#s2");
  ASSERT_TRUE(two);
  EXPECT_NE(*two, main);
  // The id s2 sits on the heading, but the node found is the section.
  EXPECT_EQ(source.name(*two), "section");
  // The address has no extension and still reaches the saved A.html.
  EXPECT_EQ(source.resolve_address("https://w.example/wiki/A"), f.at("wiki/A.html"));
}

}  // namespace
}  // namespace nilvo
