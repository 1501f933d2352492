// The tree built from a decoded document: sections from bookmarks, pages, zones
// and their texts, and the source's answers over it.

#include "nilvo-text-djvu/src/source/djvu_text.hpp"
#include "nilvo-text-djvu/tests/djvu_fixtures.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

// Builds a bookmark by hand, so that tree tests need neither a file nor the decoder. Children
// default to none.
DjvuBookmark mark(std::string title, std::string target, std::vector<DjvuBookmark> children = {}) {
  return DjvuBookmark{std::move(title), std::move(target), std::move(children)};
}

// Pages made this way have no text layer, so they appear in the tree as nodes without children.
DjvuDocument pages(std::size_t n) {
  DjvuDocument doc;
  doc.pages.resize(n);
  return doc;
}

// Each node as its path, indented by its depth under the root.
std::string outline_of(const DjvuText& tree) {
  std::string out;
  std::vector<std::pair<NodeId, int>> stack{{0, 0}};
  while (!stack.empty()) {
    // The entry is copied out, because pop_back destroys the element that a reference would name.
    const auto [id, depth] = stack.back();
    stack.pop_back();
    if (id != 0) out += std::string(2 * (depth - 1), ' ') + tree.node_path(id) + "\n";
    const auto kids = tree.children(id);
    // Children are pushed in reverse so that the first one is popped first, which keeps siblings
    // in order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
  }
  return out;
}

// Gives a missing value its own text, so that tests can tell it from a value that is an empty
// string.
std::string shown(const std::optional<Value>& v) { return v ? display_text(*v) : "<none>"; }

// A section opens at the page its bookmark points to and takes the pages that follow. With A and C
// on level 1 and B on level 2, B nests in A, C closes both, and page 4, which has no bookmark,
// stays in C. Pages before the first section, or in a document without bookmarks, hang directly
// under the root.
TEST(DjvuTree, SectionsStayOpenUntilAnEqualOrHigherLevelBegins) {
  DjvuDocument doc = pages(4);
  doc.bookmarks = {mark("A", "#1", {mark("B", "#2")}), mark("C", "#3")};
  EXPECT_EQ(outline_of(build_djvu_text(doc)),
            "section 'A'\n  page 1\n  section 'B'\n    page 2\nsection 'C'\n  page 3\n  page 4\n");
  // A child pointing before its parent is opened first and closed by it.
  doc.bookmarks = {mark("P", "#3", {mark("Q", "#2")})};
  EXPECT_EQ(outline_of(build_djvu_text(doc)), "page 1\nsection 'Q'\n  page 2\nsection 'P'\n  page 3\n  page 4\n");
  EXPECT_EQ(outline_of(build_djvu_text(pages(2))), "page 1\npage 2\n");
}

TEST(DjvuTree, TargetsArePageNumbersOrIdentifiers) {
  // An identifier's position is the page index it resolves to. The odd entries are there to show
  // which targets are not read as numbers.
  const std::vector<std::string> ids = {"-1", "+", "-", "", "p5.djvu"};
  // One leading "#" is optional. Digits, with an optional plus sign, are a page number counted
  // from 1: "00012" gives index 11. Numbers outside 1 to 12 resolve to nothing. Other targets are
  // looked up as identifiers with case respected, so "#-1" finds "-1" at index 0 and both "" and
  // "#" find the empty one at index 3.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"#0", std::nullopt},  {"#1", 0},  {"#+2", 1},  {"+2", 1},       {"00012", 11},
      {"#13", std::nullopt}, {"#-1", 0}, {"#+", 1},   {"-", 2},        {"", 3},
      {"#", 3},              {"p5.djvu", 4}, {"#p5.djvu", 4}, {"P5.DJVU", std::nullopt},
      {"99999999999999999999", std::nullopt},  // past 64 bits: an identifier, which none is
  };
  for (const auto& [target, index] : cases) {
    std::vector<DjvuOutlineEntry> entries;
    flatten_djvu_outline({mark("t", target)}, 1, 12, ids, entries);
    // An unresolved target adds no entry at all, so the vector's size shows whether the lookup
    // succeeded.
    ASSERT_EQ(entries.size(), index ? 1U : 0U) << target;
    if (index) EXPECT_EQ(entries[0].page_index, *index) << target;
  }
  // A dropped bookmark's children are still flattened, one level down.
  std::vector<DjvuOutlineEntry> entries;
  // "gone" points to page 3 of 2 and is dropped, yet "kept" stays on level 2 and does not move up
  // into its place.
  flatten_djvu_outline({mark("gone", "#3", {mark("kept", "#2")})}, 1, 2, {}, entries);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].title, "kept");
  EXPECT_EQ(entries[0].level, 2);
  // Without a directory, identifiers never resolve.
  DjvuDocument single = pages(1);
  // The components hold an error here, so there are no identifiers to match. Both bookmarks are
  // dropped and the page stays directly under the root.
  single.components = std::unexpected(std::string("unreadable"));
  single.bookmarks = {mark("x", ""), mark("y", "single.djvu")};
  EXPECT_EQ(outline_of(build_djvu_text(single)), "page 1\n");
}

// The decoder already limits depth, but these 301 nested bookmarks are built by hand, so the level
// cap in flatten_djvu_outline is tested by itself. The 255th entry is the first on level 255, and
// the 46 after it stay there.
TEST(DjvuTree, DeepBookmarksKeepTheLastLevel) {
  DjvuBookmark deep = mark("leaf", "#1");
  for (int i = 0; i < 300; ++i) deep = mark("n", "#1", {std::move(deep)});
  std::vector<DjvuOutlineEntry> entries;
  flatten_djvu_outline({deep}, 1, 1, {}, entries);
  ASSERT_EQ(entries.size(), 301U);
  EXPECT_EQ(entries[254].level, 255);
  EXPECT_EQ(entries.back().level, 255);
  EXPECT_EQ(entries.back().title, "leaf");
}

// A layer over `text`; each zone (type, start, length, children) in file order.
struct ZoneSpec {
  DjvuZoneType type;
  // Offset and length of the zone's span in the layer's text.
  std::uint32_t start, length;
  // Indexes into the same page's zone list, not node ids. Page zones and words get no node, so the
  // two numberings drift apart.
  std::vector<std::uint32_t> children;
};

DjvuPage page_with(std::string text, std::vector<ZoneSpec> zones, std::vector<std::uint32_t> top = {0}) {
  DjvuTextLayer layer;
  layer.text = std::move(text);
  // Each zone is placed 10 further right than the one before, so zone k in the list has x
  // 10*(k+1). Node paths contain x, which lets an expected path such as "p1:column@20,455" tell
  // which zone made the node.
  std::uint32_t x = 0;
  for (ZoneSpec& z : zones)
    layer.zones.push_back(DjvuZone{.type = z.type, .x = x += 10, .y = 455, .width = 5, .height = 6,
                                   .text_start = z.start, .text_length = z.length, .children = std::move(z.children)});
  layer.top_level = std::move(top);
  DjvuPage page;
  // Width, height and dpi, in that order. They differ from the zones' 5 and 6, so a test can tell
  // a page's size from a zone's.
  page.info = {100, 200, 300};
  page.text = std::expected<DjvuTextLayer, std::string>(std::move(layer));
  return page;
}

// A line takes its own span, without the trailing newline, and falls back to its words when that
// span is blank. Larger nodes join the lines below them with newlines. Page zones get no node and
// their children move up to the nearest node above, while words are used only as text.
TEST(DjvuTree, LinesTakeTheirTextOrTheirWords) {
  using T = DjvuZoneType;
  DjvuDocument doc;
  // column > paragraph > two lines: ids root 0, page 1, column 2, paragraph 3, lines 4 and 5.
  doc.pages.push_back(page_with("one\ntwo\n", {{T::page, 0, 8, {1}}, {T::column, 0, 8, {2}},
                                               {T::paragraph, 0, 8, {3, 4}}, {T::line, 0, 4, {}},
                                               {T::line, 4, 4, {}}}));
  // a blank line with words " a " and "b"; an all-blank line; words under a paragraph;
  // a page zone below a region.
  doc.pages.push_back(page_with("   a  b  \t", {{T::region, 0, 10, {1, 4, 6}}, {T::line, 0, 1, {2, 3}},
                                               {T::word, 2, 3, {}}, {T::word, 6, 1, {}},
                                               {T::line, 0, 2, {5}}, {T::word, 7, 2, {}},
                                               {T::page, 0, 10, {7}}, {T::paragraph, 0, 10, {8}},
                                               {T::word, 3, 1, {}}}));
  doc.pages.push_back(page_with(" \n ", {{T::line, 0, 3, {}}}));
  // A page without any layer, in contrast to the previous one, whose layer is blank.
  doc.pages.emplace_back();
  const DjvuText tree = build_djvu_text(doc);
  EXPECT_EQ(outline_of(tree),
            "page 1\n  p1:column@20,455\n    p1:paragraph@30,455\n      p1:line@40,455\n      p1:line@50,455\n"
            "page 2\n  p2:region@10,455\n    p2:line@20,455\n    p2:line@50,455\n    p2:paragraph@80,455\n"
            "page 3\n  p3:line@10,455\npage 4\n");
  EXPECT_EQ(tree.children(1), (std::vector<NodeId>{2}));
  EXPECT_EQ(tree.children(3), (std::vector<NodeId>{4, 5}));
  EXPECT_EQ(shown(tree.default_value(4)), "one");
  // The line's span is one space, so the words are used: " a " is trimmed and joined to "b" with a
  // single space.
  EXPECT_EQ(shown(tree.default_value(8)), "a b");
  // Line and word are both blank, and the result is an empty text, not a missing one.
  EXPECT_EQ(shown(tree.default_value(9)), "");
  // The two lines give "a b" and "", hence the trailing newline. The word under the paragraph
  // belongs to no line and adds nothing.
  EXPECT_EQ(shown(tree.default_value(7)), "a b\n");
  EXPECT_EQ(shown(tree.default_value(1)), "one\ntwo");
  EXPECT_EQ(shown(tree.metadata(1, "text-layer")), "true");
  EXPECT_EQ(shown(tree.metadata(11, "text-layer")), "false") << "a blank layer, zones still there";
  EXPECT_EQ(tree.children(11).size(), 1U);
  EXPECT_EQ(shown(tree.default_value(13)), "<none>") << "a page without a layer";
  // The five lines of the first three pages are joined by four newlines. The last two lines are
  // empty, and the page without a layer adds none.
  EXPECT_EQ(shown(tree.default_value(0)), "one\ntwo\na b\n\n");
}

TEST(DjvuTree, OperationsAnswerFromTheNodes) {
  using T = DjvuZoneType;
  DjvuDocument doc;
  doc.pages.push_back(page_with("l1 l2 l3", {{T::column, 0, 8, {1, 2, 3}}, {T::line, 0, 2, {}},
                                             {T::line, 3, 2, {}}, {T::line, 6, 2, {}}}));
  doc.pages.emplace_back();
  doc.pages.emplace_back();
  doc.bookmarks = {mark("Intro", "#2")};
  DjvuMetadata m;
  m.title = "T";
  m.year = "";
  // "text" is also the name under which a line gives its text, and "note" appears twice, so lookup
  // by name and the full listing can give different results.
  m.others = {{"text", "hidden"}, {"note", "first"}, {"note", "second"}};
  doc.metadata = m;
  const DjvuText tree = build_djvu_text(doc);
  // root 0, page 1, column 2, lines 3-5, section 6, pages 7 and 8
  EXPECT_EQ(outline_of(tree), "page 1\n  p1:column@10,455\n    p1:line@20,455\n    p1:line@30,455\n"
                              "    p1:line@40,455\nsection 'Intro'\n  page 2\n  page 3\n");
  // The column's own span has spaces between the lines. The newlines show that its value is built
  // from the line nodes.
  EXPECT_EQ(shown(tree.default_value(2)), "l1\nl2\nl3");
  // On the root this name finds the metadata entry, while the default value below is still the
  // document's text.
  EXPECT_EQ(shown(tree.property(0, "text")), "hidden");
  EXPECT_EQ(shown(tree.default_value(0)), "l1\nl2\nl3");
  // Lookup by name returns the first match, while the listing below keeps both notes.
  EXPECT_EQ(shown(tree.property(0, "note")), "first");
  EXPECT_EQ(shown(tree.property(0, "year")), "");
  std::vector<std::string> keys;
  for (const Field& f : tree.properties(0)) keys.push_back(f.name + "=" + display_text(f.value));
  // Fields with a place of their own come first, then the extra pairs in their given order. The
  // year was set to an empty string and is listed, while fields never set, such as the author, are
  // left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"title=T", "year=", "text=hidden", "note=first", "note=second"}));
  EXPECT_EQ(shown(tree.property(6, "lemma")), "Intro");
  EXPECT_EQ(shown(tree.property(6, "text")), "<none>");
  EXPECT_EQ(shown(tree.property(3, "text")), "l1");
  EXPECT_EQ(shown(tree.property(1, "lemma")), "<none>");
  EXPECT_EQ(tree.properties(6).size(), 1U);
  EXPECT_TRUE(tree.properties(1).empty());
  // The root has no name, which is not the same as having an empty one.
  EXPECT_FALSE(tree.name_is(0, ""));
  EXPECT_FALSE(tree.name(0));
  EXPECT_FALSE(tree.parent(0));
  EXPECT_EQ(tree.parent(7), 6U);
  EXPECT_TRUE(tree.name_is(6, "section"));
  EXPECT_EQ(tree.children_named(2, "line"), (std::vector<NodeId>{3, 4, 5}));
  EXPECT_TRUE(tree.children(3).empty());
  const std::pair<std::pair<NodeId, std::string>, std::string> attributes[] = {
      {{0, "n-pages"}, "3"},   {{0, "text-layer"}, "true"}, {{6, "level"}, "1"},   {{7, "page"}, "2"},
      {{1, "width"}, "100"},   {{1, "height"}, "200"},      {{1, "dpi"}, "300"},   {{8, "text-layer"}, "false"},
      {{3, "x"}, "20"},        {{3, "y"}, "455"},           {{3, "width"}, "5"},   {{3, "height"}, "6"},
      {{3, "page"}, "1"},      {{1, "level"}, "<none>"},    {{3, "dpi"}, "<none>"}, {{1, "x"}, "<none>"},
      {{6, "n-pages"}, "<none>"}, {{1, "Width"}, "<none>"},
  };
  for (const auto& [at, value] : attributes) EXPECT_EQ(shown(tree.metadata(at.first, at.second)), value) << at.second;
  // Checks the type as well, since the displayed text would look the same for a string "100".
  EXPECT_EQ(tree.metadata(1, "width")->tag(), ValueTag::Integer);
  EXPECT_EQ(tree.node_path(0), "/");
  EXPECT_EQ(tree.node_path(7), "page 2");
  // Ids never issued.
  EXPECT_TRUE(tree.children(99).empty());
  EXPECT_FALSE(tree.name(99));
  EXPECT_FALSE(tree.parent(99));
  EXPECT_FALSE(tree.default_value(99));
  EXPECT_FALSE(tree.metadata(99, "x"));
  EXPECT_TRUE(tree.properties(99).empty());
  // An id outside the tree gets the same path as the root, so a path of "/" alone does not prove
  // that the id is valid.
  EXPECT_EQ(tree.node_path(99), "/");
}

// The missing file comes before the tool check because it needs none of djvulibre's programs. A
// file that cannot be read gives an Io error and one with unusable bytes gives a Parse error, each
// with its reason in the message.
TEST(DjvuOpen, FilesOpenOrFailWithTheirReason) {
  auto missing = djvu_text("/nonexistent/scan.djvu");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().variant(), DjvuError::Variant::Io);
  EXPECT_EQ(missing.error().message(), "reading No such file or directory");
  NILVO_NEED_DJVULIBRE();
  testing::DjvuFixtures files;
  files.write("junk.djvu", "not djvu");
  auto junk = djvu_text(files.at("junk.djvu"));
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().variant(), DjvuError::Variant::Parse);
  EXPECT_EQ(junk.error().message(), "not a DjVu document: no AT&T magic");
  files.page("a.djvu",
             "(page 0 0 200 300 (column 0 0 200 300 (region 0 0 200 300 (para 0 0 200 300"
             " (line 120 255 180 280 \"Top line\") (line 120 55 180 80 \"Low line\")))))",
             "(metadata (title \"Scan\"))");
  files.page("b.djvu", "");
  files.bundle("scan.djvu", {"a.djvu", "b.djvu"});
  auto tree = djvu_text(files.at("scan.djvu"));
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_EQ(outline_of(*tree), "page 1\n  p1:column@0,0\n    p1:region@0,0\n      p1:paragraph@0,0\n"
                               "        p1:line@120,255\n        p1:line@120,55\npage 2\n");
  // The second page has no text, so it adds nothing to the document's value, not even a separator,
  // yet it counts in "n-pages" below.
  EXPECT_EQ(shown(tree->default_value(0)), "Top line\nLow line");
  EXPECT_EQ(shown(tree->property(0, "title")), "Scan");
  EXPECT_EQ(shown(tree->metadata(0, "n-pages")), "2");
}

}  // namespace
}  // namespace nilvo
