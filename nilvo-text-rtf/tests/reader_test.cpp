// The group interpreter over whole documents: formatting, Unicode escapes and
// their skips, destinations, fields, notes, index entries, bookmarks, symbols,
// damaged and deeply nested input.

#include "nilvo-text-rtf/tests/draft_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using Lines = std::vector<std::string>;

TEST(RtfReader, DocumentsToDrafts) {
  struct Case {
    std::string rtf;
    Lines draft;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi Hello {\\b bold} world\\par}", {"P Hello bold world", "Span emphasis 6-10"}},
      {"{\\rtf1 a\\u8364?b}", {"P a\u20acb"}},
      {"{\\rtf1\\uc0 a\\u8364?b}", {"P a\u20ac?b"}},
      {"{\\rtf1\\uc2 a\\u8364?b}", {"P a\u20ac"}},
      {"{\\rtf1 a\\u-4064?}", {"P a\uf020"}},
      {"{\\rtf1 a\\u55296?b}", {"P a\ufffdb"}},  // a lone high half, its fallback skipped
      // A pair split by UTF-16: pandoc's positive numbers, Word's negative ones, fallbacks between.
      {"{\\rtf1 Smile \\u55357?\\u56832? end}", {"P Smile \U0001F600 end"}},
      {"{\\rtf1 \\u-10179?\\u-8704?}", {"P \U0001F600"}},
      {"{\\rtf1\\uc2 \\u55357\\'3f\\'3f\\u56832\\'3f\\'3fx}", {"P \U0001F600x"}},
      {"{\\rtf1 a\\u56832?b}", {"P a\ufffdb"}},              // a lone low half
      {"{\\rtf1 a\\u55357?\\u55357?\\u56832?}", {"P a\ufffd\U0001F600"}},  // a high half after a high half
      {"{\\rtf1 a\\u55357?\\par b\\par}", {"P a\ufffd", "P b"}},  // a paragraph mark ends the wait
      {"{\\rtf1 a\\u55357?}", {"P a\ufffd"}},
      // A backslash at a line end is a paragraph mark (TextEdit's form).
      {"{\\rtf1\\ansi one\\\ntwo\\\r\nthree\\par four}", {"P one", "P two", "P three", "P four"}},
      // Bytes decode by the font's character set, else the document's code page.
      {"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Helvetica;}{\\f1\\fnil\\fcharset128 Osaka;}}"
       "\\'e9 {\\f1 \\'82\\'a0\\'8a\\'bf} \\'e9\\par}",
       {"P \u00e9 \u3042\u6f22 \u00e9"}},
      {"{\\rtf1\\mac\\ansicpg10001 \\'82\\'a0\\par}", {"P \u3042"}},
      {"{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset78 Osaka;}}\\f0 \\'82\\'a0\\plain\\'8e\\par}", {"P \u3042\u00e9"}},
      {"{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fcharset204 Arial;}}\\'cf\\'f0\\par}", {"P \u041f\u0440"}},
      {"{\\rtf1 \\u8364{\\i x}y}", {"P \u20acx", "Span emphasis 3-4"}},  // the skip is the outer group's
      {"{\\rtf1\\ansicpg1251\\uc1 \\u1055\\'cf\\'f0\\'e8\\par}", {"P \u041f\u0440\u0438"}},
      {"{\\rtf1 {\\*\\unknownword hidden}a {\\unknownword b} {\\*\\b c}\\par}", {"P a b c", "Span emphasis 4-5"}},
      {"{\\rtf1 a{\\pict 0102ff}{\\*\\shppict{\\pict x}}b\\pict c\\par}", {"P abc"}},
      {"{\\rtf1 one \\sect two \\page three\\par}", {"P one two three"}},
      {"{\\rtf1 {\\ul\\fs48\\cf2\\super x} y\\par}", {"P x y"}},
      {"{\\rtf1\\pard\\ls1{\\listtext 1.\\tab}item\\par\\pard{\\*\\pntext 2.}{\\pn\\pnlvlbody\\pndec}pn item\\par}",
       {"Open ul", "Open item", "T item", "Close", "Close", "Open ol 1", "Open item", "T pn item", "Close", "Close"}},
      {"{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"docs/page.html\"}{\\fldrslt Link}}.\\par}",
       {"P See Link.", "Ref external docs/page.html Link"}},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\l \"sec1\"}{\\fldrslt Go}}\\par}", {"P Go", "Ref internal sec1 Go"}},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\l \"sec1\"}{\\fldrslt Go}}\\par}", {"P Go", "Ref internal sec1 Go"}},
      {"{\\rtf1 {\\field{\\*\\fldinst hyperlink \"x\"}{\\fldrslt }}\\par}", {"Ref external x -"}},
      {"{\\rtf1 p{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}\\par}", {"P p3"}},
      {"{\\rtf1 {\\field{\\*\\fldinst {\\lang1033 HYPERLINK \"x\"}}{\\fldrslt L}}\\par}", {"P L", "Ref external x L"}},
      {"{\\rtf1 {\\field{\\*\\fldinst {\\rtlch\\fcs1 HYPERLINK \"x\"}}{\\fldrslt L}}\\par}", {"P L"}},
      {"{\\rtf1 a{\\footnote one}b{\\footnote\\ftnalt two}\\par}",
       {"P ab", "Note footnote n1 @1", "Note endnote n2 @2", "Open footnote n1", "P one", "Close",
        "Open endnote n2", "P two", "Close"}},
      {"{\\rtf1 a{\\footnote first\\par second}\\par}",
       {"P a", "Note footnote n1 @1", "Open footnote n1", "P first", "P second", "Close"}},
      {"{\\rtf1 a{\\footnote {\\pard\\ls1 item\\par}}\\par}",  // a list inside a note closes within it
       {"P a", "Note footnote n1 @1", "Open footnote n1", "Open ul", "Open item", "T item", "Close", "Close",
        "Close"}},
      {"{\\rtf1 a{\\footnote {\\pard\\ls1 one\\par}{\\pard\\ls1 two\\par}}\\par}",  // one list across the note's groups
       {"P a", "Note footnote n1 @1", "Open footnote n1", "Open ul", "Open item", "T one", "Close", "Open item",
        "T two", "Close", "Close", "Close"}},
      // A note's own rows are its table; a note called from a cell has its paragraphs marked \intbl, no cells.
      {"{\\rtf1 a{\\footnote {\\pard lead\\par}{\\trowd\\cellx1{{\\pard\\intbl x1\\par}\\cell}\\intbl\\row}"
       "{\\trowd\\cellx1{{\\pard\\intbl y1\\par}\\cell}\\intbl\\row}{\\pard after\\par}}\\par}",
       {"P a", "Note footnote n1 @1", "Open footnote n1", "P lead", "Table [x1] [y1]", "P after", "Close"}},
      {"{\\rtf1{\\trowd\\cellx1{{\\pard\\intbl c{\\footnote\\pard\\intbl {\\pard\\intbl in one\\par}"
       "{\\pard\\intbl in two\\par}}\\par}\\cell}\\intbl\\row}\\pard after\\par}",
       {"Table [c ^n1@1]", "P after", "Open footnote n1", "P in one", "P in two", "Close"}},
      {"{\\rtf1 word{\\xe {\\v entry}} more\\par}", {"P word more", "Index entry"}},
      {"{\\rtf1 {\\*\\bkmkstart intro}Text{\\*\\bkmkend intro}\\par Two {\\*\\bkmkstart mid}x\\par}",
       {"P Text", "Id intro", "P Two x", "Anchor mid"}},
      {"{\\rtf1 one\\par two\\par three", {"P one", "P two", "P three"}},  // no final brace
      {"{\\rtf1 a{\\footnote lost\\par", {"P a"}},                          // a note never closed is lost
      {"{\\rtf1 a}b\\par", {"P a"}},                                        // text after the end is ignored
      {"{\\rtf1 a\\~\\~ b\\_c\\-d\\{\\}\\\\\\par}", {"P a b-cd{}\\"}},
      {"{\\rtf1 {\\deleted gone}kept {\\deleted0 too}\\par}", {"P kept too"}},
      {"{\\rtf1{\\fonttbl{\\f0\\froman T;}{\\f1\\fmodern C;}} a {\\f1 code} b\\par}", {"P a code b", "Span code 2-6"}},
      {"{\\rtf1{\\stylesheet{\\*\\cs10\\b Strong;}} a {\\cs10 s} b\\par}", {"P a s b", "Span emphasis 2-3"}},
      {"{\\rtf1 {\\b x\\plain y} z\\par}", {"P xy z", "Span emphasis 0-1"}},
      {"{\\rtf1 \\bin3 {}xy\\par}", {"P y"}},
      {"{\\rtf1 \\ldblquote q\\rdblquote\\emdash\\bullet\\par}", {"P \u201cq\u201d\u2014\u2022"}},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::draft_lines(c.rtf), c.draft) << c.rtf;
}

TEST(RtfReader, TextBoxesAreBlocksAfterTheirAnchor) {
  // A shape as LibreOffice writes a Word text box: properties, then the box's paragraphs, a heading style and a
  // table among them; the fallback picture is not read.
  const std::string stylesheet = "{\\stylesheet{\\s2\\outlinelevel1 Heading 2;}}";
  const std::string shape =
      "{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn wzName}{\\sv Text Box 1}}"
      "{\\shptxt\\pard\\s2 Boxed\\par\\pard one\\par\\trowd\\cellx1000\\intbl c1\\cell\\row\\pard two"
      "{\\footnote\\pard n\\par}\\par}}{\\shprslt{\\*\\do\\dobxcolumn fallback words}}}";
  struct Case {
    std::string rtf;
    Lines draft;
  };
  const Case cases[] = {
      {"{\\rtf1" + stylesheet + " Anchor." + shape + "\\par After.\\par}",
       {"P Anchor.", "P Boxed", "P one", "Table [c1]", "P two", "Note footnote n1 @3", "P After.", "Open footnote n1",
        "P n", "Close"}},
      // In a cell its words are the cell's.
      {"{\\rtf1" + stylesheet + "\\trowd\\cellx1000\\intbl x" + shape + "\\cell\\row\\pard\\par}",
       {"Table [x Boxed one c1 two]", "Open footnote n1", "P n", "Close"}},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::draft_lines(c.rtf), c.draft) << c.rtf;
}

TEST(RtfReader, DeepNestingKeepsItsText) {
  const std::string open(2000, '{');
  const std::string close(2000, '}');
  EXPECT_EQ(testing::draft_lines("{\\rtf1 " + open + "deep" + close + " after\\par}"), (Lines{"P deep after"}));
  EXPECT_EQ(testing::draft_lines("{\\rtf1 " + open + "{\\b x}" + close + "}"), (Lines{"P x"}));
  EXPECT_EQ(testing::draft_lines("{\\rtf1 " + open + "never closed"), (Lines{"P never closed"}));
}

TEST(RtfReader, ModelAndMetadata) {
  auto model = rtf_text(
      "{\\rtf1\\ansi{\\info{\\title A Title}{\\author Ann}{\\creatim\\yr2021\\mo3\\dy7\\hr9\\min5}"
      "{\\keywords alpha; beta}}{\\stylesheet{\\s1\\outlinelevel0 heading 1;}}"
      "\\pard\\s1 Intro\\par\\pard Body{\\footnote Note.}\\par}");
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(model->metadata.title, "A Title");
  EXPECT_EQ(model->metadata.author, "Ann");
  using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(model->metadata.entries, (Entries{{"title", {"A Title"}},
                                              {"author", {"Ann"}},
                                              {"created", {"2021-03-07T09:05:00"}},
                                              {"keywords", {"alpha; beta"}}}));
  EXPECT_EQ(model->metadata.tags, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(block_text(*model, model->root), "Intro\nBody\nNote.");
}

}  // namespace
}  // namespace nilvo
