/*
 * Parses small wikis whose pages hold chosen anchors and checks the link records, the counts on
 * pages and sites, and the referrer lists built from them. The first test covers which anchors are
 * kept and what is noted about each; the second covers how an href finds its page, how red links
 * are counted and what the base does. Lookups go from path to page id to record, and rely on ids
 * being positions in page_list plus one.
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

const std::vector<PageLinkRecord>& links_of(const MemoryStore& store, std::string_view path) {
  return store.links_by_page.at(page_id_of(store, path));
}

TEST(PageLinks, AnchorsSectionsTemplatesAndSkippedParts) {
  // One anchor for each rule. Those in nav, header, footer and script, those with a missing or
  // blank href, and the link to the page itself should leave no record.
  const std::string body =
      "<nav><a href='/wiki/N'>nav</a></nav><header><a href='/wiki/H'>h</a></header>"
      "<p><a href=' B '>before  any heading</a></p>"
      "<h2>First <i>part</i></h2><h5>small</h5>"
      "<div typeof='mw:Transclusion mw:Other'><span><a href='B#x'>in template</a></span></div>"
      "<div about='#mwt12'><a href='C'>about mark</a></div>"
      "<div about='#other'><a href='Missing' class='x new'>red</a></div>"
      "<a href=''>empty</a><a>none</a><a href='  '>blank</a>"
      "<script>var a = '<a href=\"S\">';</script><footer><a href='F'>f</a></footer>"
      "<a href='#top'>self</a>"
      "<a href='https://elsewhere.example/x'>out</a>";
  MemoryStore store = parse_wiki_page(
      "https://w.example/wiki/", std::nullopt,
      {{"A.html", saved_page("", body)}, {"B.html", saved_page("")}, {"C.html", saved_page("")}});
  const auto& links = links_of(store, "A.html");
  // What remains is B, C, Missing and the outside address.
  ASSERT_EQ(links.size(), 4u);
  const PageId b = page_id_of(store, "B.html"), c = page_id_of(store, "C.html");

  // The href is trimmed before it is resolved and the text has its white space collapsed. No
  // heading comes before this anchor, so it has no section.
  EXPECT_EQ(links[0], (PageLinkRecord{b, "https://w.example/wiki/B", "before any heading", std::nullopt, false, false}));
  // The second anchor to B is dropped: the first one wins.
  EXPECT_EQ(links[1], (PageLinkRecord{c, "https://w.example/wiki/C", "about mark", "First part", false, true}));
  EXPECT_EQ(links[2], (PageLinkRecord{std::nullopt, "https://w.example/wiki/Missing", "red", "First part", true, false}));
  EXPECT_EQ(links[3].url, "https://elsewhere.example/x");
  // An outside address has no target either, but that alone does not make it red.
  EXPECT_FALSE(links[3].red);

  const SiteRecord& site = store.sites()[0];
  // Counts the links to B and C; the red and the outside link are left out.
  EXPECT_EQ(site.link_count, 2);
  EXPECT_EQ(store.referrers_by_page.at(b), (std::vector<PageId>{page_id_of(store, "A.html")}));
  // Ids start at 1, so the record sits at id - 1.
  const PageRecord& a = store.page_list[static_cast<std::size_t>(page_id_of(store, "A.html") - 1)];
  EXPECT_EQ(a.out_degree, 2u);
  EXPECT_EQ(a.redlinks, 1u);
  EXPECT_EQ(store.page_list[static_cast<std::size_t>(b - 1)].in_degree, 1u);
}

TEST(PageLinks, ResolutionRedMarksAndBases) {
  // Pages and directories share names here on purpose: B.html beside B/, a directory with an index
  // page, and one without.
  MemoryStore store = parse_wiki_page(
      "https://w.example/wiki/", std::nullopt,
      {{"A.html", saved_page("", "<a href='B'>b</a><a href='sub/'>s</a><a href='dir/'>d</a><a class='new' href='B'>again</a>"
                       "<a href='Gone'>1</a><a href='Gone'>2</a><a href='Gone'>3</a><a href='A'>me</a>")},
       {"B.html", saved_page("")},
       {"B/x.html", saved_page("")},
       {"sub/index.html", saved_page("")},
       {"dir/y.html", saved_page("")},
       {"based.html", saved_page("<base href=' other/ '>", "<a href='P'>p</a>")},
       {"other/P.html", saved_page("")}});
  const auto& links = links_of(store, "A.html");
  // B, sub and dir give one record each, and the second anchor to B is dropped together with its
  // red mark. Gone has no stored page to be matched by, so its three anchors all stay. The link to
  // A itself is dropped.
  ASSERT_EQ(links.size(), 6u);
  EXPECT_EQ(links[0].target, page_id_of(store, "B.html"));  // the page, not the directory B
  EXPECT_EQ(links[1].target, page_id_of(store, "sub/index.html"));
  EXPECT_EQ(links[2].target, page_id_of(store, "dir"));  // no index.html: the directory itself
  for (std::size_t at = 3; at < 6; ++at) EXPECT_TRUE(links[at].red && !links[at].target) << at;
  const PageRecord& a = store.page_list[static_cast<std::size_t>(page_id_of(store, "A.html") - 1)];
  EXPECT_EQ(a.redlinks, 3u);
  EXPECT_EQ(a.out_degree, 2u);  // the directory counts in no degree
  EXPECT_EQ(store.referrers_by_page.at(page_id_of(store, "dir")), (std::vector<PageId>{a.id}));
  // The page's base element, trimmed and resolved against the page URL, gives /wiki/other/, so "P"
  // leads to other/P.html.
  EXPECT_EQ(links_of(store, "based.html").at(0).target, page_id_of(store, "other/P.html"));

  // A class "new" anchor to a stored page keeps its target and counts once.
  MemoryStore marked = parse_wiki_page("https://w.example/", std::nullopt,
                                       {{"A.html", saved_page("", "<a class='new' href='B'>1</a><a class='new' href='B'>2</a>"
                                                        "<a class='new' href='B.html'>3</a>")},
                                        {"B.html", saved_page("")}});
  const PageRecord& marker = marked.page_list[static_cast<std::size_t>(page_id_of(marked, "A.html") - 1)];
  // "B" and "B.html" resolve to the same page, so the three anchors make one record, which counts
  // both as a red link and as a link of the site.
  EXPECT_EQ(links_of(marked, "A.html").size(), 1u);
  EXPECT_EQ(marker.redlinks, 1u);
  EXPECT_EQ(marked.sites()[0].link_count, 1);

  // No usable page URL: no links at all, but the text is kept.
  MemoryStore unparsed = parse_wiki_page("no base", std::nullopt, {{"A.html", saved_page("", "<a href='B'>b</a>")}});
  EXPECT_TRUE(links_of(unparsed, "A.html").empty());
  EXPECT_TRUE(unparsed.html(page_id_of(unparsed, "A.html")));
}

}  // namespace
}  // namespace nilvo
