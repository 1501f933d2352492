/*
 * Checks what the web adapter answers for sites, pages and the nodes inside a page's text:
 * properties, metadata, links in both directions, references and origins. A site of three pages is
 * built in memory and wrapped in a CountingStore, which sits between the adapter and the data.
 * Tests can so compare call counts before and after a question, or make chosen pages unreadable.
 * The fixture turns page ids into node ids for the questions, and link targets are decoded back
 * into page ids for the comparison.
 */
#include "nilvo-web/src/adapter/adapter.hpp"

#include "nilvo-web/tests/support/counting_store.hpp"
#include "nilvo-web/tests/support/pages.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using testing::CountingStore;
using testing::page_id_of;
using testing::saved_page;
using testing::StoreCalls;

// The keywords produce the tag page Start and the section the category page Topics, both of which
// the fixture looks up by name.
const char* const kMainHead =
    R"(<title>Main</title><link rel="canonical" href="https://w.example/wiki/Main_Page">)"
    R"(<meta name="keywords" content="Start"><meta property="article:section" content="Topics">)"
    R"(<meta property="article:modified_time" content="2024-05-06T07:08:09Z">)";

MemoryStore values_site() {
  // No base is passed in. The canonical link of the main page is the only place that names
  // w.example, so the site address expected in the tests depends on it.
  return parse_wiki_page(
      "", "1700000000",
      {{"wiki/Main_Page.html",
        saved_page(kMainHead, "<h2 id='s2'>Two</h2><p>See <a href='A'>A</a>, <a href='A#s2'>its part</a> and "
                              "<a href='https://elsewhere.example/x'>out</a>.</p><p>more</p><p>more</p>")},
       {"wiki/A.html", saved_page("<meta name=\"keywords\" content=\"Start\">", "<h2 id='s2'>Part</h2><p>a</p>")},
       {"wiki/Bare.html", saved_page("", "<p>bare</p>")}});
}

// The order of the members matters, as they are initialized from top to bottom. The ids must be
// looked up while built still holds the site, and calls must exist before source and outlive it,
// because the store inside keeps a pointer to it.
struct SiteValues {
  StoreCalls calls;
  MemoryStore built = values_site();
  PageId main = page_id_of(built, "wiki/Main_Page.html"), a = page_id_of(built, "wiki/A.html"),
         bare = page_id_of(built, "wiki/Bare.html"), dir = page_id_of(built, "wiki"),
         start = page_id_of(built, "Start", PageContainer::tags),
         topics = page_id_of(built, "Topics", PageContainer::categories);
  // This moves the site into the adapter's store, so built must not be used afterwards.
  WebAdapter<CountingStore> source{CountingStore(std::move(built), calls)};

  // A node is made even for an id that no page has, so getting one does not prove that the page
  // exists; is_attached tells that.
  NodeId node(PageId page) const { return *source.page_node(page); }
  NodeId site() const { return *source.node_id({WebNodeKind::site, 1}); }
  // Links are reduced to a label and a page id, in their order, which allows a comparison with
  // plain literals.
  std::vector<std::pair<std::string, PageId>> pairs(const std::vector<Link>& links) const {
    std::vector<std::pair<std::string, PageId>> out;
    for (const Link& link : links) out.emplace_back(link.label, source.decode_node(link.node)->page);
    return out;
  }
};

// The mark (none) stands for no value at all, so the tables can tell it from an empty text or
// list.
std::string shown(const std::optional<Value>& value) {
  if (!value) return "(none)";
  std::string out;
  display_value(*value, out);
  return out;
}

TEST(WebValues, Properties) {
  SiteValues f;
  const WebSource& s = f.source;
  struct Case {
    NodeId node;
    std::string_view name;
    std::string want;
  };
  // The main page refers to A twice, once with a fragment, and once to another host. Only one link
  // is counted: repeated targets count once and outside addresses not at all. A does not link
  // back, hence the mutual degree 0. The last row uses a site number that the store lacks, which
  // gives no value and no error.
  const std::vector<Case> cases = {
      {f.site(), "url", "https://w.example/"},
      {f.site(), "href", "https://w.example/"},
      {f.site(), "host", "w.example"},
      {f.site(), "pages", "3"},
      {f.site(), "links", "1"},
      {f.site(), "snapshot", "1700000000"},
      {f.node(f.main), "url", "https://w.example/wiki/Main_Page"},
      {f.node(f.main), "path", "wiki/Main_Page.html"},
      {f.node(f.main), "depth", "2"},
      {f.node(f.a), "in-degree", "1"},
      {f.node(f.a), "in_degree", "1"},
      {f.node(f.main), "out-degree", "1"},
      {f.node(f.main), "mutual-degree", "0"},
      {f.node(f.main), "category", "Topics"},
      {f.node(f.main), "modified", "2024-05-06T07:08:09Z"},
      {f.node(f.dir), "link", "(none)"},
      {f.node(f.start), "title", "Start"},
      {f.node(f.start), "paragraph", "(none)"},  // no text behind a tag page
      {0, "url", "(none)"},
      {f.source.node_id({WebNodeKind::sites}).value(), "url", "(none)"},
      {f.source.node_id({WebNodeKind::container, 1, PageContainer::pages}).value(), "url", "(none)"},
      {f.source.node_id({WebNodeKind::site, 7}).value(), "host", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(s.property(c.node, c.name)), c.want) << c.name;

  const auto rank = s.property(f.node(f.main), "pagerank");
  ASSERT_TRUE(rank && rank->is(ValueTag::Float));
  // A page without tags answers with an empty list, while a directory asked for its link above has
  // no value at all.
  const auto no_tags = s.property(f.node(f.bare), "tags");
  ASSERT_TRUE(no_tags && no_tags->is(ValueTag::List));
  EXPECT_TRUE(no_tags->as_list().empty());
  // The record keeps its three fields even for a page that lacks one of the values; the last is
  // null instead of left out.
  const auto link = s.property(f.node(f.bare), "link");
  ASSERT_TRUE(link && link->is(ValueTag::Record));
  ASSERT_EQ(link->as_record().size(), 3u);
  EXPECT_EQ(link->as_record()[0].name, "title");
  EXPECT_EQ(link->as_record()[1].name, "href");
  EXPECT_TRUE(link->as_record()[2].value.is_null());
  // A stored title missing: the page's text answers (its first heading here).
  EXPECT_EQ(shown(s.property(f.node(f.a), "title")), shown(s.text_model(f.a)->property(s.text_model(f.a)->root(), "title")));
}

TEST(WebValues, AttributesAndTexts) {
  SiteValues f;
  const WebSource& s = f.source;
  // Node 0 is the root above the sites and answers for the store as a whole.
  EXPECT_EQ(shown(s.metadata(0, "n-sites")), "1");
  EXPECT_EQ(shown(s.metadata(0, "lowering")), "nilvo-text-html 0.38.1");
  EXPECT_EQ(shown(s.metadata(f.site(), "base")), "https://w.example/");
  EXPECT_EQ(shown(s.metadata(f.site(), "hierarchy")), "directories");
  EXPECT_EQ(shown(s.metadata(f.site(), "n-pages")), "3");
  EXPECT_EQ(shown(s.metadata(f.node(f.main), "key")), std::to_string(f.main));
  EXPECT_EQ(shown(s.metadata(f.node(f.main), "kind")), "page");
  EXPECT_EQ(shown(s.metadata(f.node(f.dir), "rank")), "1");
  EXPECT_EQ(shown(s.metadata(f.node(f.dir), "nothing")), "(none)");
  // These nodes answer metadata by name, as shown above, but list no names. Code that goes through
  // metadata_names will not come across those values.
  EXPECT_TRUE(s.metadata_names(0).empty());
  EXPECT_TRUE(s.metadata_names(f.site()).empty());
  EXPECT_TRUE(s.metadata_names(f.node(f.main)).empty());
  // The children of a page are nodes of its text, and there the metadata names are listed.
  const NodeId inside = s.children(f.node(f.main)).at(0);
  const auto names = s.metadata_names(inside);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "level");

  // The default value of a page is its text and that of a tag page its title; a directory and a
  // site have none.
  EXPECT_EQ(shown(s.default_value(f.node(f.bare))), "bare");
  EXPECT_EQ(shown(s.default_value(f.node(f.start))), "Start");
  EXPECT_EQ(shown(s.default_value(f.node(f.dir))), "(none)");
  EXPECT_EQ(shown(s.default_value(f.site())), "(none)");
}

TEST(WebValues, ReferencesAndTheirCache) {
  SiteValues f;
  const WebSource& s = f.source;
  const auto refs = f.pairs(s.links(f.node(f.main)));
  // Links come first, then categories, then tags. A appears once despite two references to it, and
  // the address on the other host is left out.
  EXPECT_EQ(refs, (std::vector<std::pair<std::string, PageId>>{{"link", f.a}, {"category", f.topics}, {"tag", f.start}}));
  // Taken after the first call, so an unchanged number after the second shows that its list came
  // from the cache.
  const std::size_t related = f.calls.related_calls;
  EXPECT_EQ(f.pairs(s.links(f.node(f.main))), refs);
  EXPECT_EQ(f.calls.related_calls, related);  // kept
  EXPECT_TRUE(s.links(f.node(f.dir)).empty());
  EXPECT_TRUE(s.links(f.node(f.start)).empty());

  // Referrers: link referrers, then members by their kind word.
  EXPECT_EQ(f.pairs(s.backlinks(f.node(f.a))), (std::vector<std::pair<std::string, PageId>>{{"link", f.main}}));
  EXPECT_EQ(f.pairs(s.backlinks(f.node(f.start))),
            (std::vector<std::pair<std::string, PageId>>{{"page", f.a}, {"page", f.main}}));
  EXPECT_EQ(f.pairs(s.backlinks(f.node(f.topics))), (std::vector<std::pair<std::string, PageId>>{{"page", f.main}}));
  EXPECT_TRUE(s.backlinks(f.node(f.dir)).empty());

  StoreCalls calls;
  // Each call of values_site builds the same pages from the same input and gives them the same
  // ids, so an id from one build can be used with a store made from another.
  calls.refused.insert(page_id_of(values_site(), "wiki/A.html"));
  calls.redirected_from[page_id_of(values_site(), "wiki/Bare.html")] = {page_id_of(values_site(), "wiki/A.html")};
  WebAdapter<CountingStore> other(CountingStore(values_site(), calls));
  const PageId start = page_id_of(values_site(), "Start", PageContainer::tags);
  const auto members = other.backlinks(*other.page_node(start));
  // Refusing A hides its record but not its membership, so the tag page still has two referrers.
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].label, "page");  // the record is refused: still "page"
  const auto redirected = other.backlinks(*other.page_node(page_id_of(values_site(), "wiki/Bare.html")));
  ASSERT_EQ(redirected.size(), 1u);
  EXPECT_EQ(redirected[0].label, "redirect");

  // The list cache is emptied whole when it is full.
  StoreCalls bounded_calls;
  WebAdapter<CountingStore> bounded(CountingStore(values_site(), bounded_calls));
  bounded.set_list_cache_bound(2);
  // Two lists fill the cache to its bound of 2. The third finds it full, so both are dropped and
  // the new one is stored alone, which leaves 1.
  for (PageId page : {1, 2}) bounded.links(*bounded.page_node(page));
  EXPECT_EQ(bounded.cached_reference_lists(), 2u);
  bounded.links(*bounded.page_node(3));
  EXPECT_EQ(bounded.cached_reference_lists(), 1u);
}

TEST(WebValues, LinksOutOfThePageTextStayInside) {
  SiteValues f;
  const WebSource& s = f.source;
  // The paragraph with the three links: its link nodes refer by "href".
  std::vector<NodeId> linked;
  std::vector<NodeId> stack = s.children(f.node(f.main));
  // Walks the whole text of the page with a stack of its own. The order in which links turn up
  // does not matter, as each is checked by itself and then counted.
  while (!stack.empty()) {
    const NodeId at = stack.back();
    stack.pop_back();
    if (s.reference_property(at)) linked.push_back(at);
    for (NodeId kid : s.children(at)) stack.push_back(kid);
  }
  ASSERT_EQ(linked.size(), 3u);
  std::size_t inside = 0, outside = 0;
  for (NodeId link : linked) {
    const std::string property = *s.reference_property(link);
    // For each link just one of the two calls gives an answer: a target outside the site comes
    // back as a document address, a target inside as a node.
    const auto leaving = s.external_reference(link, property, std::nullopt);
    const auto followed = s.resolve(link, property, "*");
    EXPECT_EQ(followed, s.resolve(link, property, std::nullopt));  // the label is ignored
    if (leaving) {
      ++outside;
      EXPECT_EQ(leaving->document, "https://elsewhere.example/x");
      EXPECT_EQ(followed, std::nullopt);
    } else {
      ++inside;
      ASSERT_TRUE(followed);
      // Both A and A#s2 arrive here, so the page behind the node is compared and not the node
      // itself.
      EXPECT_EQ(s.decode_node(*followed)->page, f.a);
    }
  }
  EXPECT_EQ(inside, 2u);
  EXPECT_EQ(outside, 1u);
  EXPECT_EQ(s.reference_property(f.node(f.main)), std::nullopt);

  // A page's own properties can be followed too. The main page has no redirect and its title is no
  // reference, and both give no node.
  EXPECT_EQ(s.resolve(f.node(f.main), "category", std::nullopt), f.node(f.topics));
  EXPECT_EQ(s.resolve(f.node(f.main), "redirect", std::nullopt), std::nullopt);
  EXPECT_EQ(s.resolve(f.node(f.main), "title", std::nullopt), std::nullopt);
  // The id s2 stands on the heading, but the node found for it is a section.
  const auto anchor = s.resolve_fragment(f.node(f.main), "s2");
  ASSERT_TRUE(anchor);
  EXPECT_EQ(s.name(*anchor), "section");
  EXPECT_EQ(s.resolve_fragment(f.node(f.main), "missing"), std::nullopt);
}

TEST(WebValues, OriginsAndAttachment) {
  SiteValues f;
  const WebSource& s = f.source;
  const OriginRecord page = s.origin(f.node(f.main));
  // The source is the canonical address, while dpid keeps the path under which the page was
  // stored.
  EXPECT_EQ(page.source, "https://w.example/wiki/Main_Page");
  EXPECT_EQ(page.path, "/");
  EXPECT_EQ(page.dpid, "wiki/Main_Page.html");
  ASSERT_TRUE(page.instant);
  // A node inside the text reports the same origin as its page, with no position of its own.
  EXPECT_EQ(s.origin(s.children(f.node(f.main)).at(0)), page);
  EXPECT_EQ(s.origin(f.site()).source, "https://w.example/");
  EXPECT_EQ(s.origin(f.node(f.dir)), OriginRecord{});
  EXPECT_TRUE(s.origins(f.node(f.dir)).records.empty());

  // The unchanged count shows that the root is known to be attached without reading a page.
  const std::size_t reads = f.calls.page_reads;
  EXPECT_TRUE(s.is_attached(0));
  EXPECT_EQ(f.calls.page_reads, reads);
  EXPECT_FALSE(s.is_attached(*s.page_node(9999)));
  // The page's children hold three paragraphs: "paragraph" is listed once.
  const auto fields = s.field_names(f.node(f.bare));
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "paragraph"), 1);
}

}  // namespace
}  // namespace nilvo
