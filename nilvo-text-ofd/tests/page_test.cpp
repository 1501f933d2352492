/*
 * Checks the two steps from an OFD page's XML to lines of text: read_page_content yields runs, a
 * page size and template ids, and assemble_lines joins runs into lines. The content tests parse
 * small XML strings, while the line tests build their runs by hand, so a parsing failure does not
 * disturb them. Many cases sit in tables whose rows hold an input and its expected result.
 */
#include "nilvo-text-ofd/src/page/page.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Wraps the objects in the Page, Content and Layer elements, so a table row holds only what it
// tests. A parse failure is recorded here and gives an empty list, so a row that expects no runs
// still fails on broken XML.
std::vector<OfdRun> runs_of(const std::string& objects, std::uint32_t page = 1) {
  auto content = read_page_content("<Page><Content><Layer>" + objects + "</Layer></Content></Page>", page);
  // EXPECT and not ASSERT, which needs a function returning void. The streamed error() is
  // evaluated only when the check fails, so it is not called on a result that holds a value.
  EXPECT_TRUE(content.has_value()) << content.error();
  return content ? content->runs : std::vector<OfdRun>{};
}

std::vector<std::string> texts(const std::vector<OfdLine>& lines) {
  std::vector<std::string> out;
  for (const OfdLine& line : lines) out.push_back(line.text);
  return out;
}

// Fixes the box at 4 above and 1 below the baseline: baseline 5 gives top 1 and bottom 6. Tests
// that check the box build OfdRun directly instead.
OfdRun run(std::string text, double baseline, double left, double right, std::uint32_t page = 1) {
  return OfdRun{std::move(text), baseline, left, right, baseline - 4, baseline + 1, page};
}

// A code counts only inside a TextObject whose Boundary has four numbers. Blank text gives no run,
// but padding around other text is kept. A comment inside the text does not split it, while a
// child element does: a<x/>b gives two runs.
TEST(OfdPageContent, RunsComeOnlyFromPlacedTextCodes) {
  const struct {
    std::string objects;
    std::vector<std::string> texts;
  } cases[] = {
      {"<TextCode X=\"1\" Y=\"2\">loose</TextCode>", {}},
      {"<TextObject><TextCode>no box</TextCode></TextObject>", {}},
      {"<TextObject Boundary=\"1 2 3\"><TextCode>three numbers</TextCode></TextObject>", {}},
      {"<TextObject Boundary=\"0 0 9 9\"><TextCode>  \t </TextCode></TextObject>", {}},
      {"<TextObject Boundary=\"0 0 9 9\"><TextCode> padded </TextCode></TextObject>", {" padded "}},
      {"<TextObject Boundary=\"0 0 9 9\"><TextCode>R&amp;D &#x4E2D;</TextCode></TextObject>", {"R&D \u4E2D"}},
      {"<TextObject Boundary=\"0 0 9 9\"><TextCode>a<!-- c -->b</TextCode></TextObject>", {"ab"}},
      {"<TextObject Boundary=\"0 0 9 9\"><TextCode>a<x/>b</TextCode></TextObject>", {"a", "b"}},
      {"<TextObject Boundary=\"0 0 9 9\"></TextObject><TextCode>after the object</TextCode>", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const OfdRun& r : runs_of(c.objects)) got.push_back(r.text);
    EXPECT_EQ(got, c.texts) << c.objects;
  }
}

TEST(OfdPageContent, ARunIsPlacedFromItsBoundaryAndOffsets) {
  auto placed = runs_of("<ofd:TextObject Boundary=\"10 20 30 8\"><ofd:TextCode X=\"+2.5\" Y=\"6\">a</ofd:TextCode>"
                        "<ofd:TextCode>corner</ofd:TextCode><ofd:TextCode X=\"inf\" Y=\"nan\">odd</ofd:TextCode>"
                        "</ofd:TextObject>",
                        7);
  // ASSERT, since the indexing below would read past the end of a shorter list.
  ASSERT_EQ(placed.size(), 3U);
  // The offsets add to the box's corner: 20 + 6 = 26 for the baseline and 10 + 2.5 = 12.5 for the
  // left.
  EXPECT_EQ(placed[0].baseline, 26);
  EXPECT_EQ(placed[0].left, 12.5);
  // The right end is the box's edge, 10 + 30 = 40, whatever the X offset is. The bottom likewise
  // is 20 + 8 = 28.
  EXPECT_EQ(placed[0].right, 40);
  EXPECT_EQ(placed[0].top, 20);
  EXPECT_EQ(placed[0].bottom, 28);
  EXPECT_EQ(placed[0].page, 7U);
  // Without offsets, or with ones that are not finite numbers: the corner.
  for (std::size_t i : {1, 2}) {
    EXPECT_EQ(placed[i].baseline, 20) << i;
    EXPECT_EQ(placed[i].left, 10) << i;
  }
}

// The size is the box's third and fourth numbers, and template ids keep document order. A box of
// three numbers leaves the size empty without failing the page, whereas malformed XML fails it.
TEST(OfdPageContent, SizeAndTemplatesAndFailures) {
  auto content = read_page_content(
      "<Page><Template TemplateID=\"t1\"/><Template TemplateID=\"t2\"/><Area><PhysicalBox>0 0 210 297</PhysicalBox></Area></Page>", 1);
  ASSERT_TRUE(content.has_value());
  ASSERT_TRUE(content->size.has_value());
  EXPECT_EQ(*content->size, (std::pair<double, double>{210, 297}));
  EXPECT_EQ(content->template_ids, (std::vector<std::string>{"t1", "t2"}));
  auto three = read_page_content("<Page><Area><PhysicalBox>0 0 210</PhysicalBox></Area></Page>", 1);
  ASSERT_TRUE(three.has_value());
  EXPECT_FALSE(three->size.has_value());
  auto broken = read_page_content("<Page><Content></Page>", 3);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("page 3: ")) << broken.error();
  // Some reason must follow the prefix, but its wording is left open.
  EXPECT_GT(broken.error().size(), std::string("page 3: ").size());
}

// Boxes nested `levels` deep inside <Page><Area> (two levels of their own), the
// innermost holding the page size.
std::string nested_boxes(std::size_t levels) {
  std::string page = "<Page><Area>";
  for (std::size_t i = 0; i < levels; ++i) page += "<PhysicalBox>";
  page += "0 0 210 297";
  for (std::size_t i = 0; i < levels; ++i) page += "</PhysicalBox>";
  return page + "</Area></Page>";
}

TEST(OfdPageContent, NestingIsBoundedWithItsOwnMessage) {
  // Page and Area take two of the levels, so with a bound of 1000 this makes 998 boxes and lands
  // exactly on the bound.
  auto deepest = read_page_content(nested_boxes(ofd_nesting_bound - 2), 1);
  ASSERT_TRUE(deepest.has_value()) << deepest.error();
  ASSERT_TRUE(deepest->size.has_value());  // the open elements are still known at that depth
  EXPECT_EQ(deepest->size->first, 210);
  // One box more is level 1001, which must come back as an error naming the page.
  auto deeper = read_page_content(nested_boxes(ofd_nesting_bound - 1), 2);
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error(), "page 2: elements nested deeper than 1000 levels");
  // An element closed is no longer open: the box after </Area> sizes nothing.
  auto closed = read_page_content("<Page><Area></Area><PhysicalBox>0 0 5 5</PhysicalBox></Page>", 1);
  ASSERT_TRUE(closed.has_value());
  EXPECT_FALSE(closed->size.has_value());
}

TEST(OfdPageContent, BoxesAndNumbers) {
  // Spaces and tabs may repeat between numbers, and whatever follows the fourth is ignored.
  EXPECT_EQ(parse_box(" 1\t2  3.5 4 extra"), (std::array<double, 4>{1, 2, 3.5, 4}));
  // U+3000, the ideographic space, separates numbers too.
  EXPECT_EQ(parse_box("1\u30002 3 4"), (std::array<double, 4>{1, 2, 3, 4}));
  for (const char* bad : {"", "1 2 3", "1 2 x 4", "1 2 3 inf", "1 2 3 ++4"}) EXPECT_FALSE(parse_box(bad).has_value()) << bad;
  EXPECT_EQ(parse_ofd_number("+1e2"), 100.0);
  // Unlike a box, a single number must fill its whole string, so a space at either end is refused.
  // 1e999 overflows a double and is refused, not turned into infinity.
  for (const char* bad : {"", "+", " 1", "1 ", "nan", "1e999", "0x10"}) EXPECT_FALSE(parse_ofd_number(bad).has_value()) << bad;
}

// Order is by page, then baseline, then left end, whatever the input order. A gap of 0.005 joins
// two runs directly and one of 0.02 adds a space, unless white space already stands at the join.
// Overlapping runs get no space. Baselines must be equal exactly: the next double above 5 starts a
// new line.
TEST(OfdLines, RunsJoinOnOneBaseline) {
  const struct {
    std::vector<OfdRun> runs;
    std::vector<std::string> lines;
  } cases[] = {
      {{run("a", 5, 0, 10), run("b", 5, 10.005, 12)}, {"ab"}},
      {{run("a", 5, 0, 10), run("b", 5, 10.02, 12)}, {"a b"}},
      {{run("a ", 5, 0, 10), run("b", 5, 10.02, 12)}, {"a b"}},
      {{run("a", 5, 0, 10), run("\u3000b", 5, 10.02, 12)}, {"a\u3000b"}},
      {{run("a", 5, 0, 10), run("b", 5, 8, 12)}, {"ab"}},
      {{run("c", 5, 20, 22), run("b", 5, 10, 12), run("a", 5, 0, 2)}, {"a b c"}},
      {{run("two", 5, 0, 2, 2), run("one", 5, 0, 2, 1)}, {"one", "two"}},
      {{run("low", 9, 0, 2), run("high", 5, 0, 2)}, {"high", "low"}},
      {{run("a", 5, 0, 2), run("b", std::nextafter(5.0, 6.0), 3, 4)}, {"a", "b"}},
      {{run("same", 5, 0, 2), run("page", 5, 3, 4, 2)}, {"same", "page"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(assemble_lines(c.runs)), c.lines) << c.lines.front();
}

// The right-hand run is given first to show that the union does not depend on input order. The top
// is min(6, 2) = 2, the height max(11, 12) - 2 = 10, and the width 30 - 0 = 30.
TEST(OfdLines, ALineBoxIsTheUnionOfItsRuns) {
  std::vector<OfdRun> runs{OfdRun{"b", 10, 20, 30, 6, 11, 1}, OfdRun{"a", 10, 0, 10, 2, 12, 1}};
  const auto lines = assemble_lines(runs);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].text, "a b");
  EXPECT_EQ(lines[0].x, 0);
  EXPECT_EQ(lines[0].y, 2);
  EXPECT_EQ(lines[0].width, 30);
  EXPECT_EQ(lines[0].height, 10);
  EXPECT_EQ(lines[0].baseline, 10);
  // Template runs given first stay first at the same place.
  std::vector<OfdRun> stamped{OfdRun{"template", 10, 0, 5, 0, 0, 1}, OfdRun{"own", 10, 0, 5, 0, 0, 1}};
  // Page, baseline and left end all tie here, so the order of input must survive the sorting. The
  // second run starts at 0, before the first ends at 5, hence no space.
  EXPECT_EQ(texts(assemble_lines(stamped)), std::vector<std::string>{"templateown"});
}

}  // namespace
}  // namespace nilvo
