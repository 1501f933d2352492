#include "nilvo-text-hwpx/src/content/content.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

HwpParagraph para(std::string text, std::uint8_t kind, std::uint8_t level = 0, std::uint32_t list = 0) {
  return HwpParagraph{std::move(text), {}, ParaHeading{list, level, kind}};
}
HwpParagraph bullet(std::string text, std::uint8_t level, std::uint32_t list = 1) {
  return para(std::move(text), hwp_heading_bullet, level, list);
}
HwpParagraph number(std::string text, std::uint8_t level, std::uint32_t list) {
  return para(std::move(text), hwp_heading_number, level, list);
}
HwpParagraph with(HwpParagraph paragraph, std::vector<HwpInline> inlines) {
  paragraph.inlines = std::move(inlines);
  return paragraph;
}

HwpParagraph raw_table(std::string encoded) {
  HwpParagraph paragraph;
  paragraph.inlines.emplace_back(hwp_inline::Link{std::string(hwp_table_marker), std::move(encoded), false});
  return paragraph;
}

// The whole draft of one document: its paragraphs, then the lists closed and the notes.
std::vector<std::string> converted(std::vector<HwpParagraph> paragraphs, std::vector<HwpNote> notes = {},
                                   const HwpNumberingStarts& starts = {}) {
  DraftConverter converter(starts);
  for (HwpParagraph& paragraph : paragraphs) convert_paragraph(converter, std::move(paragraph));
  close_all_lists(converter);
  emit_notes(converter, std::move(notes));
  EXPECT_TRUE(converter.levels.empty());
  return draft_lines(converter.blocks);
}

TEST(HwpConversion, DraftsOfParagraphLists) {
  const HwpNumberingStarts starts{{5, 5}};
  struct Case {
    std::string name;
    std::vector<HwpParagraph> paragraphs;
    std::vector<std::string> draft;
  } cases[] = {
      {"bullets at levels 0, 1, 0",
       {bullet("t1", 0), bullet(" t2 ", 1), bullet("t3", 0)},
       {"Open ul", "Open li", "Text \"t1\"", "Open ul", "Open li", "Text \"t2\"", "Close -", "Close -", "Close -",
        "Open li", "Text \"t3\"", "Close -", "Close -"}},
      {"a numbering start, and one missing from the map",
       {number("a", 0, 5), para("p", hwp_heading_none), number("b", 0, 9)},
       {"Open ol 5", "Open li", "Text \"a\"", "Close -", "Close -", "Paragraph \"p\"", "Open ol 1", "Open li",
        "Text \"b\"", "Close -", "Close -"}},
      {"two numbered lists of different ids at one level",
       {number("a", 0, 5), number("b", 0, 9)},
       {"Open ol 5", "Open li", "Text \"a\"", "Close -", "Close -", "Open ol 1", "Open li", "Text \"b\"", "Close -",
        "Close -"}},
      {"a bullet then a number at one level",
       {bullet("a", 0, 5), number("b", 0, 5)},
       {"Open ul", "Open li", "Text \"a\"", "Close -", "Close -", "Open ol 5", "Open li", "Text \"b\"", "Close -",
        "Close -"}},
      {"a level-2 paragraph with no list open",
       {bullet("deep", 2)},
       {"Open ul", "Open li", "Open ul", "Open li", "Open ul", "Open li", "Text \"deep\"", "Close -", "Close -",
        "Close -", "Close -", "Close -", "Close -"}},
      {"outline levels, an empty heading keeps its inlines",
       {para("Title", hwp_heading_outline, 0), para("Last", hwp_heading_outline, 255),
        with(para("  ", hwp_heading_outline, 1), {hwp_inline::Bookmark{"b"}})},
       {"Heading 1 \"Title\"", "Heading 255 \"Last\"", "Anchor \"b\""}},
      {"a table in a list closes the list",
       {bullet("a", 0), raw_table("Hx\x02y\x03" "1\x02" "2"), bullet("b", 0)},
       {"Open ul", "Open li", "Text \"a\"", "Close -", "Close -", "Table - [ \"x\" \"y\" ] | \"1\" \"2\"", "Open ul",
        "Open li", "Text \"b\"", "Close -", "Close -"}},
      {"tables by the splitting rules",
       {raw_table("N\x03"), raw_table(""), raw_table("Xa\x03" "b")},
       {"Table - [ ] | \"\"", "Table - [ ]", "Table - [ ] | \"b\""}},
      {"plain and unknown-style paragraphs, blank ones dropped",
       {para(" one\t", hwp_heading_none), para("two", hwp_heading_unknown), para("\n", 7)},
       {"Paragraph \"one\"", "Paragraph \"two\""}},
      {"inline items follow their block in order",
       {with(para("See x", hwp_heading_none),
             {hwp_inline::Link{"http://a", "x", false}, hwp_inline::Link{"#b", "", true},
              hwp_inline::NoteAnchor{"n1", 5, NoteKind::endnote}})},
       {"Paragraph \"See x\"", "Ref external \"http://a\" \"x\"", "Ref internal \"#b\" -", "Callout endnote \"n1\""}},
  };
  for (Case& c : cases) EXPECT_EQ(converted(std::move(c.paragraphs), {}, starts), c.draft) << c.name;
}

TEST(HwpConversion, NotesAfterTheBody) {
  std::vector<HwpNote> notes;
  notes.push_back(HwpNote{"n1", NoteKind::footnote, {para(" body ", hwp_heading_outline), raw_table("Ha\x03" "b")}});
  notes.push_back(HwpNote{"n2", NoteKind::endnote, {para(" ", hwp_heading_none), para("", hwp_heading_none)}});
  EXPECT_EQ(converted({bullet("a", 0)}, std::move(notes)),
            (std::vector<std::string>{"Open ul", "Open li", "Text \"a\"", "Close -", "Close -",
                                      "Open note footnote \"n1\"", "Paragraph \"body\"", "Close -",
                                      "Open note endnote \"n2\"", "Close -"}));
}

TEST(HwpConversion, CalloutsCarryTheirPosition) {
  const HwpNumberingStarts starts;
  DraftConverter converter(starts);
  convert_paragraph(converter, with(para("x", hwp_heading_none), {hwp_inline::NoteAnchor{"n1", 1, NoteKind::footnote}}));
  ASSERT_EQ(converter.blocks.size(), 2u);
  const auto& callout = std::get<reader::Callout>(converter.blocks[1]);
  EXPECT_EQ(callout.position, 1u);
  EXPECT_FALSE(callout.margin);
}

TEST(HwpConversion, TableEncodingRoundTripsAndDropsSeparators) {
  EXPECT_EQ(encode_table_text(std::vector<std::string>{"a", "b"}, {{"1", "2"}, {"3", "4"}}),
            "Ha\x02" "b\x03" "1\x02" "2\x03" "3\x02" "4");
  EXPECT_EQ(encode_table_text(std::nullopt, {{"x"}}), "N\x03x");
  // A separator inside a cell text would cut it apart.
  const HwpParagraph table = hwp_table_paragraph(std::vector<std::string>{"h\x03" "1"}, {{"a\x02" "b", "\x01" "c"}});
  EXPECT_EQ(converted({table}), (std::vector<std::string>{"Table - [ \"h1\" ] | \"ab\" \"c\""}));
}

}  // namespace
}  // namespace nilvo
