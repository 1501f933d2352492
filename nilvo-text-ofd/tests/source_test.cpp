/*
 * Checks the tree that build_ofd_text makes from lines, outline sections, page sizes and document
 * properties. Without sections the root holds page nodes with their lines; with sections it holds
 * section nodes nested by level, and lines before the first section stay on the root. Several
 * tests share kLines and kSizes, so a change to either shifts the expected trees and texts of them
 * all. tree_shape flattens a tree into strings so that whole shapes compare at once.
 */
#include "nilvo-text-ofd/src/source/ofd_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// The line's y is 5 above its baseline, so 120.5 gives the 115.5 that the metadata check on p4
// expects.
OfdLine line(std::string text, std::uint32_t page, double baseline) {
  return OfdLine{std::move(text), baseline, 1, baseline - 5, 20, 6, page};
}

// Lines stand in page order and downwards within a page. The two on page 2, at 50 and 150, lie on
// either side of the section top of 100 used below.
const std::vector<OfdLine> kLines{line("p1 a", 1, 10), line("p1 b", 1, 200), line("p2 high", 2, 50),
                                  line("p2 low", 2, 150), line("p3", 3, 10), line("p4", 4, 120.5)};
// Five sizes for lines that end on page 4, so page 5 exists without text. Page 3 has a zero size
// to show that zero is kept as a value.
const std::vector<std::pair<double, double>> kSizes{{210, 297}, {210, 297}, {0, 0}, {100, 100}, {1, 1}};

// An empty top places the section at the start of its page, before the page's first line.
OfdSection section(std::string title, std::uint32_t page, std::optional<double> top, std::uint8_t level) {
  return OfdSection{page, top, std::move(title), level};
}

// Each inner node as "label in parent: its own lines".
std::vector<std::string> tree_shape(const OfdText& text) {
  std::vector<std::string> out;
  for (NodeId id = 0; id < text.nodes().size(); ++id) {
    // Line nodes get no row of their own; their text appears in the parent's row.
    if (text.name_is(id, "line")) continue;
    std::string row = ofd_text_node_path(text, id);
    // The root has no parent, so its row is just its path and a colon.
    if (auto parent = text.parent(id)) row += " in " + ofd_text_node_path(text, *parent);
    row += ":";
    // Only direct children are listed, so the lines of a nested section do not show in the outer
    // section's row.
    for (NodeId child : text.children_named(id, "line")) row += " [" + text.default_value(child)->as_text() + "]";
    out.push_back(row);
  }
  return out;
}

TEST(OfdTree, WithoutAnOutlineThePagesHoldTheirLines) {
  const OfdText text = build_ofd_text(kLines, {}, kSizes, {{"title", "T"}, {"title", "U"}});
  EXPECT_EQ(tree_shape(text), (std::vector<std::string>{"/:", "page 1 in /: [p1 a] [p1 b]", "page 2 in /: [p2 high] [p2 low]",
                                                   "page 3 in /: [p3]", "page 4 in /: [p4]", "page 5 in /:"}));
  // Lines are joined by newlines across pages, and the empty page 5 adds none at the end.
  EXPECT_EQ(text.default_value(0)->as_text(), "p1 a\np1 b\np2 high\np2 low\np3\np4");
  EXPECT_EQ(text.property(0, "text")->as_text(), text.default_value(0)->as_text());
  // Two titles were given under one name; the lookup answers with the first.
  EXPECT_EQ(text.property(0, "title")->as_text(), "T");
  EXPECT_EQ(text.properties(0).size(), 2U);
  const std::vector<NodeId> pages = text.children_named(0, "page");
  ASSERT_EQ(pages.size(), 5U);
  // A page without lines has no value at all, as opposed to an empty text.
  EXPECT_FALSE(text.default_value(pages[4]).has_value());
  EXPECT_EQ(text.metadata(0, "n-pages")->as_int(), 5);
  EXPECT_EQ(text.metadata(pages[2], "width")->as_float(), 0);
  // Page numbers count from 1, so index 2 is page 3.
  EXPECT_EQ(text.metadata(pages[2], "number")->as_int(), 3);
  const NodeId p4 = text.children(pages[3]).front();
  EXPECT_EQ(ofd_text_node_path(text, p4), "p4:y120.5");
  EXPECT_EQ(text.metadata(p4, "baseline")->as_float(), 120.5);
  EXPECT_EQ(text.metadata(p4, "y")->as_float(), 115.5);
  EXPECT_EQ(text.metadata(p4, "page")->as_int(), 4);
  EXPECT_EQ(text.property(p4, "text")->as_text(), "p4");
  EXPECT_FALSE(text.metadata(p4, "level").has_value());
  // The text property answers by name but is not listed among the properties.
  EXPECT_TRUE(text.properties(p4).empty());
}

// A section closes the open ones of its own or a deeper level and nests in what remains. With
// levels 1, 3, 2, B goes under A although level 2 is skipped, then C closes B and becomes its
// sibling. Each line goes to the last section whose place has been reached, so A at page 2, top
// 100, leaves the line at 50 to the root and takes the one at 150.
TEST(OfdTree, SectionsNestByLevelAndTakeTheLinesFromTheirPlaceOn) {
  const struct {
    std::vector<OfdSection> sections;
    std::vector<std::string> shape;
  } cases[] = {
      {{section("A", 2, 100, 1)},
       {"/: [p1 a] [p1 b] [p2 high]", "section 'A' in /: [p2 low] [p3] [p4]"}},
      {{section("A", 1, {}, 1), section("B", 2, {}, 2), section("C", 3, {}, 2), section("D", 4, {}, 1)},
       {"/:", "section 'A' in /: [p1 a] [p1 b]", "section 'B' in section 'A': [p2 high] [p2 low]",
        "section 'C' in section 'A': [p3]", "section 'D' in /: [p4]"}},
      {{section("A", 1, {}, 1), section("B", 2, {}, 3), section("C", 3, {}, 2)},
       {"/:", "section 'A' in /: [p1 a] [p1 b]", "section 'B' in section 'A': [p2 high] [p2 low]",
        "section 'C' in section 'A': [p3] [p4]"}},
      // Out of page order: the earlier place gets nothing, lines never move back.
      {{section("A", 3, {}, 1), section("B", 1, {}, 1), section("C", 4, {}, 1)},
       {"/: [p1 a] [p1 b] [p2 high] [p2 low]", "section 'A' in /:", "section 'B' in /: [p3]", "section 'C' in /: [p4]"}},
      // A NaN top counts every line of its page as before it.
      {{section("A", 2, std::numeric_limits<double>::quiet_NaN(), 1)},
       {"/: [p1 a] [p1 b] [p2 high] [p2 low]", "section 'A' in /: [p3] [p4]"}},
  };
  // The last expected row labels a failing case.
  for (const auto& c : cases) EXPECT_EQ(tree_shape(build_ofd_text(kLines, c.sections, kSizes, {})), c.shape) << c.shape.back();
}

TEST(OfdTree, ASectionAnswersForItsNestedSections) {
  const OfdText text = build_ofd_text(kLines, {section("A", 1, {}, 1), section("B", 3, {}, 2)}, kSizes, {});
  const NodeId a = text.children_named(0, "section").front();
  // p3 and p4 belong to the nested B, yet A's value includes them after its own lines.
  EXPECT_EQ(text.default_value(a)->as_text(), "p1 a\np1 b\np2 high\np2 low\np3\np4");
  EXPECT_EQ(text.property(a, "lemma")->as_text(), "A");
  EXPECT_EQ(text.property(a, "text")->as_text(), text.default_value(a)->as_text());
  EXPECT_EQ(text.properties(a).size(), 1U);
  EXPECT_EQ(text.metadata(a, "level")->as_int(), 1);
  // Sections replace the page nodes, but the page count still follows the sizes given.
  EXPECT_EQ(text.children_named(0, "page").size(), 0U);
  EXPECT_EQ(text.page_count(), 5U);
  EXPECT_FALSE(text.name(0).has_value());
  EXPECT_FALSE(text.parent(0).has_value());
}

TEST(OfdTree, IdsNeverIssuedGetEmptyAnswers) {
  const OfdText text = build_ofd_text(kLines, {}, kSizes, {{"title", "T"}});
  // Ids run from 0 to the node count less one, so this is the first one never issued.
  const NodeId beyond = text.nodes().size();
  // The largest id would also expose a bounds check that adds to the id and wraps round.
  for (NodeId id : {beyond, beyond + 1000, std::numeric_limits<NodeId>::max()}) {
    EXPECT_TRUE(text.children(id).empty());
    EXPECT_FALSE(text.name(id).has_value());
    EXPECT_FALSE(text.parent(id).has_value());
    EXPECT_TRUE(text.properties(id).empty());
    EXPECT_FALSE(text.property(id, "text").has_value());
    EXPECT_FALSE(text.default_value(id).has_value());
    EXPECT_FALSE(text.metadata(id, "n-pages").has_value());
    // An unknown id prints the same path as the root, so the path alone cannot tell the two apart.
    EXPECT_EQ(ofd_text_node_path(text, id), "/");
  }
}

// Labels use the fewest digits that identify the double and no exponent, so 1e21 is written out in
// full. Negative zero keeps its sign, and infinities and NaN have spellings of their own.
TEST(OfdTree, BaselinesPrintInTheirShortestFixedForm) {
  const struct {
    double baseline;
    std::string label;
  } cases[] = {{100.0, "p1:y100"}, {12.5, "p1:y12.5"}, {-0.0, "p1:y-0"}, {0.1, "p1:y0.1"}, {1e21, "p1:y1000000000000000000000"},
               {std::numeric_limits<double>::infinity(), "p1:yinf"}, {-std::numeric_limits<double>::infinity(), "p1:y-inf"},
               {std::numeric_limits<double>::quiet_NaN(), "p1:yNaN"}};
  for (const auto& c : cases) {
    const OfdText text = build_ofd_text({line("x", 1, c.baseline)}, {}, {{0, 0}}, {});
    // With one page, one line and no sections, the ids are 0 for the root, 1 for the page and 2
    // for the line.
    EXPECT_EQ(ofd_text_node_path(text, 2), c.label);
  }
}

}  // namespace
}  // namespace nilvo
