#include "nilvo-text-pdf/src/lines/lines.hpp"

#include "nilvo-pdf/tests/pdf_files.hpp"
#include "nilvo-text-pdf/tests/extract.hpp"
#include "nilvo-text-pdf/src/fonts/fonts.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace nilvo {
namespace {

using nilvo::testing::hand_pdf;
using nilvo::testing::lines_of;

std::string stream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page per content stream body (the streams are objects 6, 7, …); F1 is
// Helvetica without a map (its own Standard encoding and metrics), F0 a Type0
// font (no text), F2 a map of 01 to a no-break space and 02 to é, F3 a
// TrueType font without widths (printable ASCII), F4 a TrueType font whose
// code 32 is 1000 wide and every other code 500, F5 Courier.
std::string pages_pdf(const std::vector<std::string>& streams) {
  std::string kids;
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                     "<< /Type /Font /Subtype /Type0 /BaseFont /X >>",
                                     stream("", "2 beginbfchar\n<01> <00A0>\n<02> <00E9>\nendbfchar\n")};
  const std::size_t first_page = 6 + streams.size();
  for (std::size_t i = 0; i < streams.size(); ++i) {
    bodies.push_back(streams[i]);
    kids += std::to_string(first_page + i) + " 0 R ";
  }
  for (std::size_t i = 0; i < streams.size(); ++i)
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F0 4 0 R /F2 << /Subtype /Type0 /ToUnicode 5 0 R >> /F3 << /Subtype /TrueType /BaseFont /Unknown >> /F4 << /Subtype /TrueType /BaseFont /Wide /FirstChar 32 /LastChar 122 /Widths [1000 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500 500] >> /F5 << /Subtype /Type1 /BaseFont /Courier >> >> >> /Contents " +
                     std::to_string(6 + i) + " 0 R >>");
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(streams.size()) + " >>";
  return hand_pdf(bodies, "/Root 1 0 R /Size " + std::to_string(bodies.size() + 1));
}

struct Line {
  std::string text;
  double x;
  double y;
  std::uint32_t page = 1;
  friend bool operator==(const Line&, const Line&) = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
  return out << "{\"" << l.text << "\", x " << l.x << ", y " << l.y << ", page " << l.page << "}";
}

std::vector<Line> plain(const std::vector<PdfTextLine>& lines) {
  std::vector<Line> out;
  for (const auto& l : lines) out.push_back({l.text, l.x, l.y, l.page_number});
  return out;
}

std::string repeated(const std::string& word, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += word;
  return out;
}

TEST(PdfLines, OperatorsPlaceTheirPieces) {
  const std::string huge = "300000000000000000000000000000000000000.0";
  const double h = static_cast<double>(3e38f);
  const std::string grow = huge + " 0 0 " + huge + " 0 0 cm ";
  struct Case {
    std::string content;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      // A shown string moves the next by its glyphs' widths (Helvetica's metrics):
      // pieces that meet are one word.
      {"BT /F1 12 Tf 72 700 Td (Hello) Tj (World) Tj ET", {{"HelloWorld", 72, 700}}},
      {"BT /F1 12 Tf 72 700 Td (Hello) Tj 3 0 Td (World) Tj ET", {{"Hello World", 72, 700}}},
      // One glyph per Td at its advance (E 667, x 500, a 556 at 10): a gap of a
      // space's width (278) between x and a is the only word break.
      {"BT /F1 10 Tf 72 700 Td (E) Tj 6.67 0 Td (x) Tj 7.78 0 Td (a) Tj 5.56 0 Td (m) Tj ET", {{"Ex am", 72, 700}}},
      // Character and word spacing and the horizontal scale move the next piece too.
      {"BT /F1 10 Tf 2 Tc 72 700 Td (a) Tj 7.56 0 Td (b) Tj ET", {{"ab", 72, 700}}},
      {"BT /F1 10 Tf 50 Tz 72 700 Td (a) Tj (b) Tj 2.78 0 Td (c) Tj ET", {{"ab c", 72, 700}}},
      {"BT /F1 10 Tf 5 Tw 72 700 Td (a ) Tj (b) Tj ET", {{"a b", 72, 700}}},
      // Glyphs shown one by one on a turned baseline (30 degrees; L and a 556,
      // c 500, then a space's width) or a baseline off by a hundredth: one line,
      // at its first piece's height, its word break kept.
      {"BT /F1 10 Tf .866 .5 -.5 .866 100 100 Tm (L) Tj 5.56 0 Td (a) Tj 5.56 0 Td (c) Tj 7.78 0 Td (T) Tj ET",
       {{"Lac T", 100, 100}}},
      {"BT /F1 10 Tf 72 700 Td (a) Tj 5.56 0.01 Td (b) Tj 1 0 0 1 72 688 Tm (c) Tj ET", {{"ab", 72, 700}, {"c", 72, 688}}},
      // A ligature (Standard's AE is fi, 556 wide) moves the next piece by its own width.
      {"BT /F1 10 Tf 72 700 Td (\\256) Tj (ne) Tj ET", {{"fine", 72, 700}}},
      {"BT /F1 12 Tf [(Hel) -20 (lo) -250 (World)] TJ ET", {{"Hello World", 0, 0}}},
      // A number before the first glyph moves where the line starts, no space.
      {"BT /F1 12 Tf [-300 (A)] TJ [(A ) -500 (B)] TJ ET", {{"AA B", 300.0 / 1000 * 12, 0}}},
      // A font without widths: each piece its own word, -180 a space.
      {"BT /F3 12 Tf 5 5 Td (a) Tj (b) Tj [(c) -179 (d) -180 (e)] TJ ET", {{"a b cd e", 5, 5}}},
      {"BT /F1 12 Tf [( ) -500] TJ [/N 3] TJ (A) TJ ET", {}},
      // Trimming is of Unicode white space; a map's codes decode one by one.
      {"BT /F2 1 Tf [<0102> -300 <0301>] TJ ET", {{"\xC3\xA9", 0, 0}}},
      {"BT /F1 1 Tf 300 500 Td (a) Tj -200 0 Td (b) Tj ET", {{"a b", 300, 500}}},
      // Exact y: a translation of 1e-7 makes a second line, above the first.
      {"BT /F1 1 Tf 0 700 Td (a) Tj ET 1 0 0 1 0 0.0000001 cm BT /F1 1 Tf 0 700 Td (b) Tj ET",
       {{"b", 0, 700 + static_cast<double>(0.0000001f)}, {"a", 0, 700}}},
      // Empty decoded text: a line of its own, or nothing at the end of a word.
      {"BT /F1 1 Tf 5 5 Td (\\001) Tj 0 5 Td (a) Tj (\\002) Tj ET", {{"a", 5, 10}, {"", 5, 5}}},
      // Before Tf, under an unknown name, with the none decoder: lost.
      {"BT 1 1 Td (x) Tj [(x)] TJ /Nope 1 Tf (y) Tj /F0 1 Tf (z) Tj [(z)] TJ /F1 Tf (kept) Tj 9 Tf (kept) Tj ET", {{"keptkept", 1, 1}}},
      {"BT /F1 1 Tf 1 1 Td (x) Tj /Nope 1 Tf (y) Tj ET", {{"x", 1, 1}}},
      {"2 0 0 2 10 20 cm BT /F1 1 Tf 5 5 Td (x) Tj ET", {{"x", 20, 30}}},
      {"q 2 0 0 2 0 0 cm Q BT /F1 1 Tf 5 5 Td (x) Tj ET", {{"x", 5, 5}}},
      {"2 0 0 2 0 0 cm Q BT /F1 1 Tf 5 5 Td (x) Tj ET", {{"x", 5, 5}}},
      {"q 2 0 0 2 0 0 cm q 1 0 0 1 1 1 cm Q BT /F1 1 Tf 5 5 Td (x) Tj ET", {{"x", 10, 10}}},
      {"BT /F1 1 Tf 0 700 Td 12 TL T* (x) Tj ET", {{"x", 0, 688}}},
      {"BT /F1 1 Tf 0 700 Td 0 -14 TD T* (x) Tj ET", {{"x", 0, 672}}},
      {"BT /F1 1 Tf 0 700 Td 12 TL /N TL T* (x) Tj ET", {{"x", 0, 700}}},
      {"BT /F1 1 Tf 3 Td /N 4 Td (x) Tj ET", {{"x", 3, 4}}},
      {"BT /F1 1 Tf 1 0 0 1 50 50 Tm 2 0 0 2 9 Tm (x) Tj ET", {{"x", 50, 50}}},
      {"BT /F1 1 Tf /N 0 0 1 10 10 Tm 5 0 Td (x) Tj 0 0 0 1 10 20 Tm 5 0 Td (y) Tj ET", {{"y", 10, 20}, {"x", 15, 10}}},
      // The apostrophe moves the line without a font; the double quote too.
      {"BT 0 700 Td 10 TL (x) ' /F1 1 Tf (y) Tj ' 1 2 (z) \" ET", {{"y", 0, 690}, {"z", 0, 670}}},
      {"BT /F1 1 Tf 0 700 Td 10 TL 1 ' (w) 5 ' ET", {}},
      {"2 0 0 2 0 0 cm BT /F1 1 Tf 0 700 Td 10 TL (x) ' ET", {{"x", 0, 1380}}},
      // Matrix products on 64-bit floats; infinite and NaN positions are dropped.
      {grow + grow + "BT /F1 1 Tf 1 1 Td (big) Tj ET", {{"big", h * h, h * h}}},
      {repeated(grow, 9) + "BT /F1 1 Tf 1 1 Td (x) Tj 0 0 0 0 0 0 Tm (y) Tj ET", {}},
      // Saves past the stack's bound are counted; their restores pop the count first.
      {repeated("q ", 1100) + "2 0 0 2 0 0 cm " + repeated("Q ", 76) + "BT /F1 1 Tf 5 5 Td (x) Tj ET", {{"x", 10, 10}}},
      {repeated("q ", 1100) + "2 0 0 2 0 0 cm " + repeated("Q ", 77) + "BT /F1 1 Tf 5 5 Td (x) Tj ET", {{"x", 5, 5}}},
      // Text in form XObjects and inline images is not read; other operators change nothing.
      {"BT /F1 1 Tf 2 Tc 3 Tw 50 Tz 4 Ts 1 Tr 5 5 Td (x) Tj ET /Fm Do", {{"x", 5, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 200));
    EXPECT_EQ(plain(lines_of(pages_pdf({stream("", c.content)}))), c.lines);
  }
}

TEST(PdfLines, WordsBreakWhereTheGlyphsAdvanceLeavesAGap) {
  // Helvetica (F1) at 10: a 5.56, b 5.56, w 7.22, m 8.33, y 5, space 2.78; F4
  // gives code 32 a width of 1000 and every other code 500. A word breaks
  // where a piece starts 1.5 (0.15 of the size) or more past the last end.
  struct Case {
    std::string content;
    std::string text;
  };
  const std::vector<Case> cases = {
      // Character spacing as wide as a break parts the glyphs of a string
      // (a space groff makes of it) and of the strings of an array; narrower, none.
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (wm) Tj ET", "w m"},
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc [(w) (m)] TJ ET", "w m"},
      {"BT /F1 10 Tf 72 700 Td 0.5 Tc (wm) Tj ET", "wm"},
      // ... and moves the next piece: one that starts back at the last glyph's
      // own end continues the word.
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (y) Tj 0 Tc 7.5 0 Td (es) Tj ET", "yes"},
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (ya) Tj 0 Tc 13.06 0 Td (es) Tj ET", "y aes"},
      // Wider spacing over more codes is letter spacing: the words keep
      // their spaces, and a string that starts where the last one's spacing
      // ends continues its word.
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (as in) Tj ET", "as in"},
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (ask) Tj (ing) Tj ET", "asking"},
      // A letter-spaced run of one glyph a string: a number is a space only
      // past the run's own spacing (250 here).
      {"BT /F1 10 Tf 72 700 Td [(a) -250 (b) -250 (c) -650 (d) -240 (e) -250 (f)] TJ ET", "abc def"},
      // A string set back to the last glyph's own end, before its spacing,
      // continues the word (ghostscript's justified line: ". G" then "NU").
      {"BT /F1 10 Tf 72 700 Td 5 Tc (.G) Tj 0 Tc 15.56 0 Td (NU) Tj ET", ". GNU"},
      // A parted pair's spacing was word gaps: the next string a word's gap past
      // its last glyph is a new word, though it starts inside that spacing; and
      // a pair's own spacing does not widen the gap before it.
      {"BT /F1 10 Tf 72 700 Td 5.8 Tc (.A) Tj 0 Tc 18.84 0 Td (variable) Tj ET", ". A variable"},
      {"BT /F1 10 Tf 72 700 Td (P) Tj 4.4 Tc 11.07 0 Td (al) Tj 0 Tc 12.18 0 Td (ine) Tj ET", "P a line"},
      // Three codes so spaced read parted when the next string starts back at
      // the last glyph's own end (a justified line), as shown when it starts
      // past the spacing (ghostscript's letter-spaced ashow) or none follows.
      {"BT /F1 10 Tf 72 700 Td (hour) Tj 2.9 Tc 20.01 0 Td (.Os) Tj 0 Tc 21.36 0 Td (hown) Tj ET", "hour. O shown"},
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (the) Tj 0 Tc 21.4 0 Td ( ) Tj 2.5 Tc 2.78 0 Td (cat) Tj ET", "the cat"},
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (the) Tj ET", "the"},
      // Set back a kerning off that end, or of more codes (a run of
      // one-letter words), the same; a letter-spaced word's next string
      // starts past its spacing.
      {"BT /F1 10 Tf 72 700 Td (Holder) Tj 2.63 Tc 29.45 0 Td (.AP) Tj 0 Tc 21.2 0 Td (ackage) Tj ET",
       "Holder. A Package"},
      {"BT /F1 10 Tf 72 700 Td (quietly) Tj 3.9 Tc 28.9 0 Td (.Iam) Tj 0 Tc 31.15 0 Td (easured) Tj ET",
       "quietly. I a measured"},
      {"BT /F1 10 Tf 72 700 Td 2.5 Tc (word) Tj (s) Tj ET", "words"},
      // A parted pair ends at its last glyph: the next string at the pair's
      // full advance starts a word, in another font too.
      {"BT /F1 10 Tf 72 700 Td (invoke) Tj 2.839 Tc 28.9 0 Td (sa) Tj 0 Tc /F5 10 Tf 16.238 0 Td (sub) Tj ET",
       "invokes a sub"},
      // The same as an array's last string (ghostscript's "[(st) 295.9 (oam)] TJ").
      {"BT /F1 10 Tf 72 700 Td 2.9 Tc [(st) 290 (oam)] TJ 0 Tc 35.93 0 Td (ooring) Tj ET", "s to a mooring"},
      // Pairs of codes in one array, each pair's spacing taken back by the number after it.
      {"BT /F1 10 Tf 72 700 Td (mo) Tj 4 Tc [(so) 400 (nt) 400 (ot)] TJ 0 Tc (he) Tj ET", "mos on to the"},
      // A space that negative spacing all but cancels is none; a narrowed one stays.
      {"BT /F1 10 Tf 72 700 Td -0.4 Tc -1.9 Tw (nv o) Tj ET", "nvo"},
      {"BT /F1 10 Tf 72 700 Td -0.15 Tc 0.579 Tw (ny i) Tj ET", "ny i"},
      // Word spacing moves only after code 32.
      {"BT /F1 10 Tf 72 700 Td 20 Tw (ab) Tj (c) Tj ET", "abc"},
      {"BT /F1 10 Tf 72 700 Td 20 Tw (a ) Tj 28.34 0 Td (c) Tj ET", "a c"},
      // TJ numbers: a tight interword gap (0.231 of the size) is a space, a kerning none.
      {"BT /F1 10 Tf 72 700 Td [(A) -231 (sym) 28 (b) -28 (olic)] TJ ET", "A symbolic"},
      {"BT /F1 10 Tf 72 700 Td [(A) -100 (b)] TJ ET", "Ab"},
      // The space a TJ piece ends in is kept: the next piece, at its end, is a new word.
      {"BT /F1 10 Tf 72 700 Td [(This is a )] TJ (link) Tj ET", "This is a link"},
      {"BT /F1 10 Tf 72 700 Td [(a ) 2] TJ [( b)] TJ ET", "a b"},
      // Not from code 32's width, whatever it is.
      {"BT /F4 10 Tf 72 700 Td [(a) -200 (b)] TJ ET", "a b"},
      {"BT /F4 10 Tf 72 700 Td (a) Tj 7 0 Td (b) Tj 5 0 Td (c) Tj ET", "a bc"},
      // Three pieces in two fonts (Courier's glyphs are 6 at 10).
      {"BT /F1 10 Tf 72 700 Td [(run)] TJ /F5 10 Tf 20.16 0 Td (fmt) Tj /F1 10 Tf 20.8 0 Td (with) Tj ET",
       "run fmt with"},
      // An accent drawn apart (Standard: \302 acute 3.33, \310 dieresis 3.33,
      // \313 cedilla 3.33, \365 dotless i) with its letter kerned back under
      // it is the accented letter, across a TJ number or two shows; a cedilla
      // is kerned back under the letter before it. Not kerned back, both stay.
      {"BT /F1 10 Tf 72 700 Td [(caf\302) 333 (e)] TJ ET", "caf\u00e9"},
      {"BT /F1 10 Tf 72 700 Td (caf\302) Tj 13.34 0 Td (e) Tj ET", "caf\u00e9"},
      {"BT /F1 10 Tf 72 700 Td [(Na\310) 333 (\365ve)] TJ ET", "Na\u0131\u0308ve"},
      {"BT /F1 10 Tf 72 700 Td [(fac) 500 (\313) (ade)] TJ ET", "fa\u00e7ade"},
      {"BT /F1 10 Tf 72 700 Td [(caf\302) (e)] TJ ET", "caf\u00b4e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const auto lines = lines_of(pages_pdf({stream("", c.content)}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.text);
  }
}

TEST(PdfLines, ALongStringShownAgainKeepsItsFontsAdvanceAndItsOwnText) {
  // A long string shown again is measured and decoded once: the same bytes
  // in Courier advance by Courier's widths (6 at 10, against Helvetica's
  // 5.56 for "a"), and bytes that differ only in their last one read as
  // themselves. Each "b" is set where its line's long string ends.
  const std::string a(1100, 'a');
  const std::string ac = std::string(1099, 'a') + "c";
  const std::string content = "BT /F1 10 Tf 1 0 0 1 72 700 Tm (" + a + ") Tj 1 0 0 1 6188 700 Tm (b) Tj " +
                              "/F5 10 Tf 1 0 0 1 72 680 Tm (" + a + ") Tj 1 0 0 1 6672 680 Tm (b) Tj " +
                              "/F1 10 Tf 1 0 0 1 72 660 Tm (" + ac + ") Tj 1 0 0 1 6188 660 Tm (b) Tj ET";
  const auto lines = lines_of(pages_pdf({stream("", content)}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, a + "b");
  EXPECT_EQ(lines[1].text, a + "b");
  EXPECT_EQ(lines[2].text, ac + "b");
}

TEST(PdfLines, NumberedBitmapGlyphsReadByTheirFontsTexEncoding) {
  // pdfTeX's bitmap fonts name their glyphs by number. A text font's numbers
  // are codes of its TeX encoding (136 is T1's Lacute beside letters); a
  // symbol font with no letters (the math symbols' bullet, glyph 136) gives
  // no letter for them.
  const auto type3 = [](const std::string& codes, const std::string& names) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> "
           "/Encoding << /Type /Encoding /Differences [" + codes + " " + names + "] >> /FirstChar 65 /LastChar 136 "
           "/Widths [] >>";
  };
  const std::string content = "BT /T 10 Tf 72 700 Td (AB\210) Tj ET BT /S 10 Tf 72 680 Td (\210) Tj /T 10 Tf ( AB) Tj ET";
  const std::string pdf = hand_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T 5 0 R /S 6 0 R >> >> "
       "/Contents 4 0 R >>",
       stream("", content), type3("65", "/a65 /a66 136 /a136"), type3("136", "/a136")},
      "/Root 1 0 R /Size 7");
  std::vector<std::string> texts;
  for (const auto& l : lines_of(pdf)) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"AB\u0139", "AB"}));
}

TEST(PdfLines, RaisedAndLoweredGlyphsStayInTheirLine) {
  struct Case {
    std::string content;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      // A superscript and a note's call (7 at a 10 line, 3.6 up), in x order
      // though drawn after the rest of the line.
      {"BT /F1 10 Tf 72 700 Td (x) Tj /F1 7 Tf 5 3.6 Td (2) Tj /F1 10 Tf 3.9 -3.6 Td ( too.) Tj ET", {"x2 too."}},
      {"BT /F1 10 Tf 72 700 Td (note.) Tj 28.91 0 Td (More) Tj ET BT /F1 7 Tf 94.24 703.6 Td (1) Tj ET", {"note.1 More"}},
      // A logo: L, a raised smaller A kerned back into it, T, a lowered E, X.
      {"BT /F1 10 Tf 72 700 Td (L) Tj /F1 7 Tf 2.6 2 Td (A) Tj /F1 10 Tf 4 -2 Td (T) Tj 5.5 -2.1 Td (E) Tj "
       "5.5 2.1 Td (X and more) Tj ET",
       {"LATEX and more"}},
      // A subscript line of more pieces than the line it sits in still goes
      // to the longer text.
      {"BT /F1 10 Tf 72 700 Td (H) Tj 11.11 0 Td (O and C) Tj ET BT /F1 7 Tf 79.22 698 Td (2) Tj 41.13 0 Td (2) Tj ET",
       {"H2O and C2"}},
      // The text after a subscript stands on its own baseline, not the
      // subscript's; stacked scripts are one word with their base.
      {"BT /F1 10 Tf 72 700 Td (y) Tj /F1 7 Tf 5 -1.5 Td (i) Tj /F1 10 Tf 4 1.5 Td (= z) Tj ET", {"yi = z"}},
      {"BT /F1 10 Tf 72 700 Td (a) Tj /F1 7 Tf 5.56 -1.5 Td (n) Tj 0 5 Td (k) Tj /F1 10 Tf 4 -3.5 Td ( too) Tj ET",
       {"ank too"}},
      // A note's raised mark before its text is a word of its own.
      {"BT /F1 6 Tf 72 702 Td (1) Tj /F1 8 Tf 3.4 -2 Td (A note) Tj ET", {"1 A note"}},
      // Stay apart: the next line of a column set solid (10 under 10), a
      // column's line 2 lower beside a gutter, a small line far from any word.
      {"BT /F1 10 Tf 72 700 Td (first line) Tj 0 -10 Td (second) Tj ET", {"first line", "second"}},
      {"BT /F1 10 Tf 72 700 Td (left column) Tj 150 -2 Td (right) Tj ET", {"left column", "right"}},
      {"BT /F1 10 Tf 72 700 Td (words here) Tj /F1 7 Tf 200 3 Td (far) Tj ET", {"far", "words here"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::vector<std::string> texts;
    for (const auto& line : lines_of(pages_pdf({stream("", c.content)}))) texts.push_back(line.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(PdfLines, PiecesJoinOnTheirLine) {
  PdfLineTable table;
  add_pdf_line_piece(table, 1, 300, 10, "a");
  add_pdf_line_piece(table, 1, 100, 10, "b");
  add_pdf_line_piece(table, 1, 100, -0.0, "neg");
  add_pdf_line_piece(table, 1, 50, 0.0, "pos");
  add_pdf_line_piece(table, 2, 50, 10, "");
  add_pdf_line_piece(table, 2, 50, 10, "c");
  ASSERT_EQ(table.lines.size(), 4u);
  EXPECT_EQ(table.lines[0].text, "a b");
  EXPECT_EQ(table.lines[0].x, 300);
  EXPECT_EQ(table.lines[1].text, "neg");
  EXPECT_EQ(table.lines[2].text, "pos");
  EXPECT_EQ(table.lines[3].text, "c");
}

TEST(PdfLines, APieceDrawnAfterOtherLinesStartsASegment) {
  // A cell of two lines, then the next cell's first line 1 pt past the
  // first's end (under a word break's gap): a segment of its own, a word apart.
  PdfLineTable cells;
  add_pdf_line_piece(cells, 1, 50, 700, "muffin", 100, 1.56, 12);
  add_pdf_line_piece(cells, 1, 50, 686, "field", 90, 1.56, 12);
  add_pdf_line_piece(cells, 1, 101, 700, "1c", 115, 1.56, 12);
  ASSERT_EQ(cells.lines.size(), 2u);
  EXPECT_EQ(cells.lines[0].text, "muffin 1c");
  ASSERT_EQ(cells.segments[0].size(), 2u);
  EXPECT_EQ(cells.segments[0][1].text, "1c");
  // A raised mark drawn between a line's pieces is no other line: the
  // pieces stay one segment, the word whole.
  PdfLineTable raised;
  add_pdf_line_piece(raised, 1, 50, 700, "foot", 80, 1.56, 12);
  add_pdf_line_piece(raised, 1, 80, 704, "1", 84, 1.0, 8);
  add_pdf_line_piece(raised, 1, 81, 700, "note", 107, 1.56, 12);
  EXPECT_EQ(raised.lines[0].text, "footnote");
  EXPECT_EQ(raised.segments[0].size(), 1u);
}

TEST(PdfLines, ACellOfOneLinePartsFromTheNextCellDrawnDownFromItsStart) {
  // A row: a cell, a cell of one line, and the next cell 1.5 pt on (under a
  // word break), its second line drawn next, at its start: three segments.
  const auto row = [](double next_line_x) {
    PdfLineTable table;
    add_pdf_line_piece(table, 1, 50, 700, "2a", 150, 1.56, 12);
    add_pdf_line_piece(table, 1, 217, 700, "2b first.", 300, 1.56, 12);
    add_pdf_line_piece(table, 1, 301.5, 700, "2c Letter", 360, 1.56, 12);
    add_pdf_line_piece(table, 1, next_line_x, 686, "forget", 340, 1.56, 12);
    finish_pdf_page_lines(table, 0);
    return table;
  };
  const PdfLineTable cells = row(301.5);
  EXPECT_EQ(cells.lines[0].text, "2a 2b first. 2c Letter");
  ASSERT_EQ(cells.segments[0].size(), 3u);
  EXPECT_EQ(cells.segments[0][1].text, "2b first.");
  EXPECT_EQ(cells.segments[0][2].text, "2c Letter");
  EXPECT_EQ(cells.segments[0][2].x0, 301.5);
  // The line under starting elsewhere parts nothing: the pieces stay one word.
  const PdfLineTable prose = row(217);
  EXPECT_EQ(prose.lines[0].text, "2a 2b first.2c Letter");
  EXPECT_EQ(prose.segments[0].size(), 2u);
}

TEST(PdfLines, RightToLeftRunsDrawnOutOfOrderKeepTheirSpaces) {
  // A line as a layout program draws it: "Price ", then its right-to-left
  // runs each where it stands, the space before one held by the text
  // already, then a space and the rest.
  PdfLineTable table;
  add_pdf_line_piece(table, 1, 56.8, 760, "Price ", 91.984, 1.8, 12);
  add_pdf_line_piece(table, 1, 142.8, 760, " \u05e8\u05d9\u05d7\u05de", 171.924, 1.8, 12);
  add_pdf_line_piece(table, 1, 119.8, 760, "120", 142.624, 1.8, 12);
  add_pdf_line_piece(table, 1, 92.3, 760, "\u05dc\u05e7\u05e9 ", 119.9, 1.8, 12);
  add_pdf_line_piece(table, 1, 171.9, 760, " ", 175.704, 1.8, 12);
  add_pdf_line_piece(table, 1, 175.7, 760, "for the lantern", 264.392, 1.8, 12);
  finish_pdf_page_lines(table, 0);
  ASSERT_EQ(table.lines.size(), 1u);
  EXPECT_EQ(table.lines[0].text, "Price \u05de\u05d7\u05d9\u05e8 120 \u05e9\u05e7\u05dc for the lantern");
}

TEST(PdfLines, AJustifiedGapAfterASpaceDrawnOnItsOwnIsAWordGap) {
  // Glyph by glyph, a justified line's space drawn, then the next word
  // 8 past it (a column gap is 3.9 here); 14 past a letter is a column's.
  PdfLineTable table;
  add_pdf_line_piece(table, 1, 50, 700, "a", 55, 1.3, 10);
  add_pdf_line_piece(table, 1, 55, 700, " ", 58, 1.3, 10);
  add_pdf_line_piece(table, 1, 66, 700, "b", 71, 1.3, 10);
  add_pdf_line_piece(table, 1, 71, 700, "c", 76, 1.3, 10);
  add_pdf_line_piece(table, 1, 90, 700, "d", 95, 1.3, 10);
  ASSERT_EQ(table.segments[0].size(), 2u);
  EXPECT_EQ(table.segments[0][0].text, "a bc");
  EXPECT_EQ(table.segments[0][1].text, "d");
}

TEST(PdfLines, ANumberCutOutOfARightToLeftRunStandsBetweenItsParts) {
  // A producer that shapes a run's parts apart and leaves them in their
  // logical order: "said \u05d0\u05d1 \u05d2\u05d3 42 \u05d4\u05d5 \u05d6\u05d7 at" is drawn as two turned parts glued
  // to the number, the spaces beside it carried to the run's outer ends.
  // Without the doubled spaces the same glued drawing is a run holding a
  // number, read by the algorithm.
  const auto read = [](bool doubled) {
    const std::string space = doubled ? " " : "";
    PdfLineTable table;
    add_pdf_line_piece(table, 1, 72, 700, "said ", 95, 1.8, 12);
    add_pdf_line_piece(table, 1, 95, 700, space + "\u05d3\u05d2 \u05d1\u05d0", 130, 1.8, 12);
    add_pdf_line_piece(table, 1, 130, 700, "42", 145, 1.8, 12);
    add_pdf_line_piece(table, 1, 145, 700, "\u05d7\u05d6 \u05d5\u05d4" + space, 180, 1.8, 12);
    add_pdf_line_piece(table, 1, 180, 700, " at", 195, 1.8, 12);
    finish_pdf_page_lines(table, 0);
    return table.lines.size() == 1 ? table.lines[0].text : std::string("lines: ") + std::to_string(table.lines.size());
  };
  EXPECT_EQ(read(true), "said \u05d0\u05d1 \u05d2\u05d3 42 \u05d4\u05d5 \u05d6\u05d7 at");
  EXPECT_EQ(read(false), "said \u05d4\u05d5 \u05d6\u05d742\u05d0\u05d1 \u05d2\u05d3 at");
}

TEST(PdfLines, APieceDrawnAgainAtItsPlaceReadsOnce) {
  // A form drawn twice at one place, then once a little further on (an
  // overprint off by a tenth stays: it is no copy at the same place).
  PdfLineTable table;
  add_pdf_line_piece(table, 1, 72, 700, "Approved", 120, 1.8, 12);
  add_pdf_line_piece(table, 1, 72, 700, "Approved", 120, 1.8, 12);
  add_pdf_line_piece(table, 1, 72.1, 700, "Approved", 120.1, 1.8, 12);
  add_pdf_line_piece(table, 1, 130, 700, "here", 150, 1.8, 12);
  add_pdf_line_piece(table, 1, 130, 700, "here", 150, 1.8, 12);
  ASSERT_EQ(table.lines.size(), 1u);
  EXPECT_EQ(table.lines[0].text, "Approved Approved here");
}

TEST(PdfLines, PagesInOrderAndABadPageSkipped) {
  const std::string bad = stream("/Filter /FlateDecode", "not deflate data at all");
  const auto lines = lines_of(pages_pdf({stream("", "BT /F1 1 Tf 10 100 Td (one low) Tj 0 600 Td (one high) Tj ET"), bad,
                                         stream("/Filter /NoSuchFilter", "BT /F1 1 Tf 72 700 Td (three) Tj ET"),
                                         stream("", "BT /F1 1 Tf 72 700 Td (four) Tj ET")}));
  const std::vector<Line> want = {{"one high", 10, 700, 1}, {"one low", 10, 100, 1}, {"four", 72, 700, 4}};
  EXPECT_EQ(plain(lines), want);
}

// Ten pages whose /Contents is one stream (object 4), of `padding` spaces
// after one line of text.
std::string shared_content_pdf(std::size_t padding) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                     stream("", "BT /F1 12 Tf 72 700 Td (Shared) Tj ET" + std::string(padding, ' '))};
  std::string kids;
  for (std::size_t i = 0; i < 10; ++i) {
    kids += std::to_string(5 + i) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>";
  return hand_pdf(bodies, "/Root 1 0 R /Size " + std::to_string(bodies.size() + 1));
}

TEST(PdfLines, ASharedContentStreamIsDecodedOnceAndTheDocumentHasOneTotal) {
  auto document = PdfDocument::load(shared_content_pdf(1000));
  ASSERT_TRUE(document.has_value());
  const auto pages = document->pages();
  ASSERT_TRUE(pages.has_value());
  // Ten pages of a 1 KB stream within 2 KB over the document: decoded once.
  auto lines = extract_pdf_lines(*document, *pages, {.content = 2000, .operations = 100});
  ASSERT_TRUE(lines.has_value()) << lines.error();
  ASSERT_EQ(lines->size(), 10U);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ((*lines)[i].text, "Shared");
    EXPECT_EQ((*lines)[i].page_number, i + 1);
  }
  // Its five operations run on every page: 50 are counted.
  EXPECT_EQ(extract_pdf_lines(*document, *pages, {.content = 2000, .operations = 49}).error(),
            "the pages' content runs more than 49 operations");
  EXPECT_TRUE(extract_pdf_lines(*document, *pages, {.content = 2000, .operations = 50}).has_value());
  EXPECT_EQ(extract_pdf_lines(*document, *pages, {.content = 900, .operations = 100}).error(),
            "the pages' content decodes to more than 900 bytes");
  // The text it draws counts on every page too: "Shared" ten times is 60 bytes.
  EXPECT_EQ(extract_pdf_lines(*document, *pages, {.content = 2000, .operations = 100, .text = 59}).error(),
            "the pages' text comes to more than 59 bytes");
  EXPECT_TRUE(extract_pdf_lines(*document, *pages, {.content = 2000, .operations = 100, .text = 60}).has_value());
}

TEST(PdfLines, AFlippedTextMatrixKeepsTheLinesInReadingOrder) {
  // A page drawn top-down: y grows downwards in the text space.
  const auto lines = lines_of(pages_pdf({stream(
      "", ".75 0 0 -.75 0 792 cm BT /F1 12 Tf 1 0 0 -1 72 100 Tm (First) Tj 1 0 0 -1 72 120 Tm (Second) Tj "
          "0 -20 Td (Third) Tj ET")}));
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"First", "Second", "Third"}));
}

// Lines of one segment or two (x0, x1, text), top first, at y 700, 690, …
std::vector<std::string> in_column_order(const std::vector<std::vector<PdfLineSegment>>& rows) {
  std::vector<PdfTextLine> lines;
  std::vector<std::vector<PdfLineSegment>> segments = rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text;
    for (const auto& s : rows[i]) text += (text.empty() ? "" : " ") + s.text;
    lines.push_back({text, 700.0 - 10.0 * static_cast<double>(i), rows[i].front().x0, 1});
    if (rows[i].size() == 1) segments[i].front().text.clear();
  }
  order_pdf_columns(lines, segments);
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(PdfLines, TwoColumnsReadColumnByColumnAndFormsKeepTheirRows) {
  const auto body = [](const std::string& a, const std::string& b) {
    return std::vector<PdfLineSegment>{{72, 290, a}, {310, 530, b}};
  };
  // A title across, five split lines, a short last line on the left only.
  EXPECT_EQ(in_column_order({{{72, 530, "Title"}}, body("a1", "b1"), body("a2", "b2"), body("a3", "b3"),
                             body("a4", "b4"), body("a5", "b5"), {{72, 200, "a6"}}}),
            (std::vector<std::string>{"Title", "a1", "a2", "a3", "a4", "a5", "a6", "b1", "b2", "b3", "b4", "b5"}));
  // Labels and values: short parts do not fill a column, the rows stay.
  const auto field = [](const std::string& a, const std::string& b) {
    return std::vector<PdfLineSegment>{{72, 110, a}, {300, 330, b}};
  };
  const std::vector<std::vector<PdfLineSegment>> form = {field("Name:", "Ann"), field("Age:", "30"),
                                                          field("City:", "Oslo"), field("Job:", "Pilot"),
                                                          field("Pet:", "Cat"), {{72, 530, "A long closing line"}}};
  EXPECT_EQ(in_column_order(form), (std::vector<std::string>{"Name: Ann", "Age: 30", "City: Oslo", "Job: Pilot",
                                                             "Pet: Cat", "A long closing line"}));
  // Four split lines are too few to call a page two columns.
  EXPECT_EQ(in_column_order({body("a1", "b1"), body("a2", "b2"), body("a3", "b3"), body("a4", "b4")}),
            (std::vector<std::string>{"a1 b1", "a2 b2", "a3 b3", "a4 b4"}));
  // Two segments within one column (a tab stop) are one part of it.
  EXPECT_EQ(in_column_order({body("a1", "b1"), body("a2", "b2"), body("a3", "b3"), body("a4", "b4"),
                             body("a5", "b5"), {{72, 150, "a6"}, {230, 290, "tab"}, {310, 530, "b6"}}}),
            (std::vector<std::string>{"a1", "a2", "a3", "a4", "a5", "a6 tab", "b1", "b2", "b3", "b4", "b5", "b6"}));
}

TEST(PdfLines, LinesSetApartUnderOrOverColumnsReadAfterOrBeforeThem) {
  // Two columns of five lines (10 apart); an aside over the right one, a
  // closing line and a page number under the left one, each two steps
  // away: read before and after the whole block.
  std::vector<PdfTextLine> lines = {{"aside", 720, 310, 1}};
  std::vector<std::vector<PdfLineSegment>> segments = {{{310, 400, {}}}};
  for (int k = 0; k < 5; ++k) {
    const std::string n = std::to_string(k + 1);
    lines.push_back({"a" + n + " b" + n, 700.0 - 10 * k, 72, 1});
    segments.push_back({{72, 290, "a" + n}, {310, 530, "b" + n}});
  }
  lines.push_back({"closing", 640, 72, 1});
  segments.push_back({{72, 200, {}}});
  lines.push_back({"7", 600, 295, 1});
  segments.push_back({{295, 300, {}}});
  order_pdf_columns(lines, segments);
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"aside", "a1", "a2", "a3", "a4", "a5", "b1", "b2", "b3", "b4", "b5",
                                             "closing", "7"}));
}

TEST(PdfLines, ThreeColumnsOfLinesAtTheirOwnHeightsReadColumnByColumn) {
  // A laid-out page's columns: each line one part at a height of its own
  // (the columns' lines interleaved), ragged ends, a first-line indent, a
  // heading across two columns (one line in forty may cross a gutter) and a
  // line that shares its height with the next column's (two parts).
  std::vector<std::vector<PdfLineSegment>> rows = {{{45, 390, "Heading over two"}}};
  const double left[] = {45, 222, 399};
  const double right[] = {215, 392, 567};
  std::vector<std::string> expected = {"Heading over two"};
  const auto name = [](std::size_t column, int k) { return std::string(1, static_cast<char>('a' + column)) + std::to_string(k); };
  for (int k = 0; k < 14; ++k)
    for (std::size_t column = 0; column < 3; ++column)
      rows.push_back({{left[column] + (k == 0 ? 9 : 0), right[column] - (k % 3) * 20, name(column, k)}});
  for (std::size_t column = 0; column < 3; ++column)
    for (int k = 0; k < 14; ++k) expected.push_back(name(column, k));
  rows.push_back({{45, 200, "a14"}, {222, 380, "b14"}});
  expected.insert(expected.begin() + 15, "a14");
  expected.insert(expected.begin() + 30, "b14");
  EXPECT_EQ(in_column_order(rows), expected);
  // A table's columns of short numbers fill no column: the rows stay.
  std::vector<std::vector<PdfLineSegment>> grid;
  std::vector<std::string> rows_kept;
  for (int k = 0; k < 12; ++k) {
    const std::string n = std::to_string(k);
    grid.push_back({{45 + (k % 3) * 180, 60 + (k % 3) * 180, n}});
    rows_kept.push_back(n);
  }
  EXPECT_EQ(in_column_order(grid), rows_kept);
}

TEST(PdfLines, TextUnderABlockOfColumnsReadsAfterTheWholeBlock) {
  // Two columns of six lines (each row drawn left part first, row by row
  // down the left column, then the right one), then what stands under them.
  const auto block = [](std::vector<std::vector<PdfLineSegment>> under) {
    std::vector<std::vector<PdfLineSegment>> rows;
    for (std::uint64_t k = 0; k < 6; ++k)
      rows.push_back({{72, 290, "a" + std::to_string(k), k}, {310, 530, "b" + std::to_string(k), 10 + k}});
    rows.insert(rows.end(), under.begin(), under.end());
    return rows;
  };
  const std::vector<std::string> columns = {"a0", "a1", "a2", "a3", "a4", "a5", "b0", "b1", "b2", "b3", "b4", "b5"};
  const auto then = [&](std::vector<std::string> after) {
    std::vector<std::string> all = columns;
    all.insert(all.end(), after.begin(), after.end());
    return all;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<PdfLineSegment>> under;
    std::vector<std::string> read;
  };
  std::vector<std::vector<PdfLineSegment>> items;
  std::vector<std::string> items_read;
  for (std::uint64_t k = 0; k < 5; ++k) {
    items.push_back({{80, 86, "*", 30 + k}, {96, 240, "item" + std::to_string(k), 30 + k}});
    items_read.push_back("* item" + std::to_string(k));
  }
  const std::vector<Case> cases = {
      // A list whose bullets part its lines elsewhere than the gutter.
      {"items", items, then(items_read)},
      // A short line drawn after both columns, right under them.
      {"closing", {{{72, 200, "closing", 30}}}, then({"closing"})},
      // The same line drawn before the right column: the left one's last.
      {"own", {{{72, 200, "a6", 6}}}, {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "b0", "b1", "b2", "b3", "b4", "b5"}},
      // Lines set full under the other column: the rest of a longer column.
      {"longer", {{{72, 290, "a6", 6}}, {{72, 290, "a7", 7}}, {{72, 200, "a8", 8}}},
       {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "b0", "b1", "b2", "b3", "b4", "b5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(in_column_order(block(c.under)), c.read);
  }
}

TEST(PdfLines, AFootDrawnBeforeTheColumnsOverItIsNoColumnsFoot) {
  // Two columns of six lines and, far under the left (middle) one, a note
  // or a running foot: drawn after the column over it, it is that column's
  // rest; drawn before the columns (a canvas setting its foot first), it
  // reads after the whole block.
  for (const bool first : {false, true})
    for (const double x0 : {72.0, 150.0}) {
      SCOPED_TRACE(std::string(first ? "drawn first" : "drawn after its column") + (x0 > 100 ? ", centred" : ""));
      std::vector<PdfTextLine> lines;
      std::vector<std::vector<PdfLineSegment>> segments;
      const std::uint64_t shift = first ? 1 : 0;
      for (std::uint64_t k = 0; k < 6; ++k) {
        const std::string n = std::to_string(k);
        lines.push_back({"a" + n + " b" + n, 700.0 - 12 * static_cast<double>(k), 72, 1});
        segments.push_back({{72, 290, "a" + n, shift + k}, {310, 530, "b" + n, shift + 10 + k}});
      }
      lines.push_back({"foot", 400, x0, 1});
      segments.push_back({{x0, 250, {}, first ? 0u : 6u}});
      order_pdf_columns(lines, segments);
      std::vector<std::string> texts;
      for (const auto& l : lines) texts.push_back(l.text);
      std::vector<std::string> expected = {"a0", "a1", "a2", "a3", "a4", "a5", "b0", "b1", "b2", "b3", "b4", "b5"};
      expected.insert(first ? expected.end() : expected.begin() + 6, "foot");
      EXPECT_EQ(texts, expected);
    }
}

TEST(PdfLines, AListsMarksStartTheirColumnsLinesAcrossTheGutter) {
  // The right column, drawn after the left one, opens items whose marks
  // stand at the left column's heights: each mark starts its item's line,
  // never ends the left one's.
  for (const std::string mark : {"\u2022", "\uf095", "\uf0b7"}) {
    SCOPED_TRACE(mark);
    std::vector<std::vector<PdfLineSegment>> rows;
    std::vector<std::string> left;
    std::vector<std::string> right;
    for (std::uint64_t k = 0; k < 6; ++k) {
      const std::string n = std::to_string(k);
      left.push_back("a" + n);
      if (k % 3 == 0) {
        rows.push_back({{72, 160, "a" + n, k}, {200, 205, mark, 10 + 2 * k}, {218, 300, "b" + n, 11 + 2 * k}});
        right.push_back(mark + " b" + n);
      } else {
        rows.push_back({{72, 160, "a" + n, k}, {218, 300, "b" + n, 11 + 2 * k}});
        right.push_back("b" + n);
      }
    }
    left.insert(left.end(), right.begin(), right.end());
    EXPECT_EQ(in_column_order(rows), left);
  }
}

TEST(PdfLines, AJustifiedLineDrawnWordByWordStaysOneLineOfItsColumn) {
  // Two justified columns, drawn column by column, the left one's words
  // each drawn apart (a shaping producer) by gaps wider than the gutter
  // and at other places on each line, the right one's lines at the same
  // heights: the words join where nothing else was drawn between them and
  // a line over or under runs across the white.
  std::vector<std::vector<PdfLineSegment>> rows;
  std::vector<std::string> left;
  std::vector<std::string> right;
  std::uint64_t drawn = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    const std::string n = std::to_string(k);
    std::vector<PdfLineSegment> row;
    // Three words a line, the gaps 25 wide at shifting places.
    const double cut = 90 + 10.0 * static_cast<double>(k % 3);
    row.push_back({72, cut - 25, "w" + n, drawn, drawn + 2});
    row.push_back({cut, cut + 15, "x" + n, drawn + 3, drawn + 4});
    row.push_back({cut + 40, 180, "y" + n, drawn + 5, drawn + 6});
    drawn += 7;
    left.push_back("w" + n + " x" + n + " y" + n);
    rows.push_back(std::move(row));
  }
  for (std::size_t k = 0; k < 6; ++k) {
    const std::string n = std::to_string(k);
    rows[k].push_back({200, 330, "r" + n, 100 + k, 100 + k});
    right.push_back("r" + n);
  }
  left.insert(left.end(), right.begin(), right.end());
  EXPECT_EQ(in_column_order(rows), left);
  // A right-to-left run on a line of the right column keeps its own
  // segments; the left column's words on that line still join.
  rows[1].back() = {200, 250, "\u05d0", 101, 101};
  rows[1].push_back({280, 330, "\u05d1", 102, 102});
  for (std::size_t k = 2; k < 6; ++k) rows[k].back().drawn = rows[k].back().last_drawn = 101 + k;
  const auto read = in_column_order(rows);
  EXPECT_EQ(std::vector<std::string>(read.begin(), read.begin() + 6),
            std::vector<std::string>(left.begin(), left.begin() + 6));
  EXPECT_EQ(read.size(), 12u);
}

TEST(PdfLines, ColumnsOfARightToLeftPageReadFromTheRight) {
  // Hebrew letters ("\u05d0" to "\u05d4" on the right, "\u05d5" to "\u05d9" on
  // the left) with a Latin word on the last line: the page is mostly right to
  // left, and the last right part's two segments read right one first.
  const auto body = [](const std::string& a, const std::string& b) {
    return std::vector<PdfLineSegment>{{72, 290, a}, {310, 530, b}};
  };
  const std::vector<std::string> left = {"\u05d5", "\u05d6", "\u05d7", "\u05d8", "\u05d9"};
  const std::vector<std::string> right = {"\u05d0", "\u05d1", "\u05d2", "\u05d3", "\u05d4"};
  std::vector<std::vector<PdfLineSegment>> rows;
  for (std::size_t i = 0; i < 5; ++i) rows.push_back(body(left[i], right[i]));
  rows.push_back({{72, 290, "end"}, {310, 380, "\u05d1\u05d0"}, {450, 530, "\u05d2"}});
  EXPECT_EQ(in_column_order(rows),
            (std::vector<std::string>{"\u05d0", "\u05d1", "\u05d2", "\u05d3", "\u05d4", "\u05d2 \u05d1\u05d0", "\u05d5",
                                      "\u05d6", "\u05d7", "\u05d8", "\u05d9", "end"}));
}

TEST(PdfLines, ThreeColumnsReadColumnByColumnAndTablesKeepTheirRows) {
  const auto row = [](const std::string& a, const std::string& b, const std::string& c) {
    return std::vector<PdfLineSegment>{{72, 220, a}, {234, 382, b}, {396, 540, c}};
  };
  // The third column ends early, the second with a line in its own place;
  // a line across the last gutter ends the run.
  EXPECT_EQ(in_column_order({{{72, 540, "Title"}}, row("a1", "b1", "c1"), row("a2", "b2", "c2"), row("a3", "b3", "c3"),
                             row("a4", "b4", "c4"), row("a5", "b5", "c5"),
                             {{72, 220, "a6"}, {234, 382, "b6"}}, {{234, 382, "b7"}},
                             {{72, 220, "a8"}, {234, 500, "wide"}}, row("d1", "e1", "f1")}),
            (std::vector<std::string>{"Title", "a1", "a2", "a3", "a4", "a5", "a6", "b1", "b2", "b3", "b4", "b5", "b6",
                                      "b7", "c1", "c2", "c3", "c4", "c5", "a8 wide", "d1", "e1", "f1"}));
  // A table's short cells fill no column: its rows stay.
  const auto cells = [](const std::string& a, const std::string& b, const std::string& c) {
    return std::vector<PdfLineSegment>{{72, 110, a}, {234, 260, b}, {396, 440, c}};
  };
  EXPECT_EQ(in_column_order({cells("Ann", "30", "Oslo"), cells("Bob", "41", "Rome"), cells("Cy", "25", "Lima"),
                             cells("Di", "38", "Kyiv"), cells("Ed", "52", "Baku")}),
            (std::vector<std::string>{"Ann 30 Oslo", "Bob 41 Rome", "Cy 25 Lima", "Di 38 Kyiv", "Ed 52 Baku"}));
  // Five lines of three segments whose middle gutter is crossed by others'
  // parts: fewer columns are tried, and two hold here.
  const auto two = [](const std::string& a, const std::string& b) {
    return std::vector<PdfLineSegment>{{72, 290, a}, {310, 530, b}};
  };
  const auto tabbed = [](const std::string& a, const std::string& b, const std::string& c) {
    return std::vector<PdfLineSegment>{{72, 290, a}, {310, 380, b}, {470, 530, c}};
  };
  EXPECT_EQ(in_column_order({two("a1", "b1"), two("a2", "b2"), two("a3", "b3"), two("a4", "b4"), two("a5", "b5"),
                             tabbed("a6", "b6", "t6"), tabbed("a7", "b7", "t7"), tabbed("a8", "b8", "t8"),
                             tabbed("a9", "b9", "t9"), tabbed("a0", "b0", "t0")}),
            (std::vector<std::string>{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a0", "b1", "b2", "b3", "b4",
                                      "b5", "b6 t6", "b7 t7", "b8 t8", "b9 t9", "b0 t0"}));
}

TEST(PdfLines, ARowOfBoxesReadsCellByCell) {
  // Prose at a step of 10, then a row of three boxes whose cells set their
  // lines 20 apart, the one-line cell centred: each cell reads whole.
  std::vector<PdfTextLine> lines;
  std::vector<std::vector<PdfLineSegment>> segments;
  for (int k = 0; k < 4; ++k) {
    lines.push_back({"prose " + std::to_string(k), 700.0 - 10 * k, 40, 1});
    segments.push_back({{40, 550, {}}});
  }
  // Two rows: cells of two lines, and one of one line in the middle of its row.
  const auto split = [&](double y, std::vector<PdfLineSegment> parts) {
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " ") + p.text;
    lines.push_back({text, y, parts.front().x0, 1});
    if (parts.size() == 1) parts.front().text.clear();
    segments.push_back(std::move(parts));
  };
  split(640, {{45, 200, "a1"}, {215, 370, "b1"}});
  split(630, {{385, 540, "c1"}});
  split(620, {{45, 70, "a2"}, {215, 330, "b2"}});
  split(600, {{45, 200, "d1"}, {385, 545, "f1"}});
  split(590, {{215, 360, "e1"}});
  split(580, {{45, 115, "d2"}, {385, 495, "f2"}});
  std::vector<PdfBox> boxes;
  for (const double bottom : {612.0, 572.0})
    for (const double left : {42.0, 212.0, 382.0}) boxes.push_back({left, bottom, left + 170, bottom + 40});
  auto boxed = lines;
  auto boxed_segments = segments;
  order_pdf_columns(boxed, boxed_segments, boxes);
  std::vector<std::string> texts;
  for (const auto& l : boxed) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"prose 0", "prose 1", "prose 2", "prose 3", "a1", "a2", "b1", "b2", "c1",
                                             "d1", "d2", "e1", "f1", "f2"}));
  // A box alone (a frame about the prose) holds no cell: the page reads as
  // it does without boxes.
  const auto read = [&](const std::vector<PdfBox>& with) {
    auto l = lines;
    auto s = segments;
    order_pdf_columns(l, s, with);
    std::vector<std::string> out;
    for (const auto& line : l) out.push_back(line.text);
    return out;
  };
  EXPECT_EQ(read({{30, 600, 560, 720}}), read({}));
  EXPECT_NE(read({}), texts);
}

TEST(PdfLines, ARowOfCellsCentredInTheirRowReadsCellByCell) {
  // Prose at a step of 10, then a ruled row of three cells drawn one after
  // the other, each centred in the row (the middle one of three lines, the
  // others of two, their lines 20 apart and 10 off the middle one's), the
  // first line of each justified and drawn word by word (a shaping
  // producer): each cell reads whole, left to right.
  std::vector<PdfTextLine> lines;
  std::vector<std::vector<PdfLineSegment>> segments;
  for (int k = 0; k < 4; ++k) {
    lines.push_back({"prose " + std::to_string(k), 700.0 - 10 * k, 40, 1});
    segments.push_back({{40, 550, {}, static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(k)}});
  }
  const auto split = [&](double y, std::vector<PdfLineSegment> parts) {
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " ") + p.text;
    lines.push_back({text, y, parts.front().x0, 1});
    if (parts.size() == 1) parts.front().text.clear();
    segments.push_back(std::move(parts));
  };
  split(640, {{215, 233, "1b", 46, 48}, {244, 283, "Waffle", 49, 53}, {294, 328, "silver", 54, 60},
              {340, 379, "affinity", 61, 66}});
  split(630, {{45, 62, "1a", 10, 12}, {73, 122, "Efficient", 13, 20}, {133, 170, "valley", 21, 27},
              {181, 209, "field,", 28, 32}, {385, 401, "1c", 102, 104}, {416, 455, "Muffin", 105, 109},
              {470, 497, "first", 110, 114}, {512, 549, "official", 115, 120}});
  split(620, {{215, 379, "affinity, efficient letter field", 67, 93}});
  split(610, {{45, 116, "people light.", 33, 45}, {385, 461, "window offer.", 121, 132}});
  split(600, {{215, 261, "against.", 94, 101}});
  std::vector<PdfBox> boxes;
  for (const double left : {42.0, 212.0, 382.0}) boxes.push_back({left, 592, left + 170, 652});
  order_pdf_columns(lines, segments, boxes);
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"prose 0", "prose 1", "prose 2", "prose 3", "1a Efficient valley field,",
                                             "people light.", "1b Waffle silver affinity",
                                             "affinity, efficient letter field", "against.",
                                             "1c Muffin first official", "window offer."}));
}

TEST(PdfLines, CellsWhoseTextsNearlyTouchReadCellByCell) {
  // A row of three unruled cells, the last two a point apart: the line the
  // drawing parted between them parts their columns.
  // The next row stands two steps under.
  const std::vector<std::pair<double, std::vector<PdfLineSegment>>> rows = {
      {700, {{57, 195, "a1"}, {217, 377, "b1"}, {378, 535, "c1"}}},
      {690, {{57, 200, "a2"}, {217, 370, "b2"}}},
      {680, {{217, 350, "b3"}}},
      {660, {{57, 195, "d1"}, {217, 377, "e1"}, {378, 535, "f1"}}},
      {650, {{57, 190, "d2"}, {378, 500, "f2"}}}};
  std::vector<PdfTextLine> lines;
  std::vector<std::vector<PdfLineSegment>> segments;
  for (const auto& [y, parts] : rows) {
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " ") + p.text;
    lines.push_back({text, y, parts.front().x0, 1});
    segments.push_back(parts);
    if (parts.size() == 1) segments.back().front().text.clear();
  }
  order_pdf_columns(lines, segments);
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"a1", "a2", "b1", "b2", "b3", "c1", "d1", "d2", "e1", "f1", "f2"}));
}

TEST(PdfLines, DeepSavesStayBounded) {
  const auto lines = lines_of(pages_pdf({stream("", repeated("q ", 200'000) + "BT /F1 1 Tf 5 5 Td (deep) Tj ET")}));
  EXPECT_EQ(plain(lines), (std::vector<Line>{{"deep", 5, 5}}));
}

// Page 1 has no resources and its parent refers to 7; page 2's node holds
// resources in place, which it inherits: the nearest /Resources applies.
std::string font_table_pdf() {
  const std::string cmap = "1 beginbfchar\n<01> <00E9>\nendbfchar\n";
  return hand_pdf(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /Resources 7 0 R >>",
          "<< /Type /Page /Parent 2 0 R >>",
          "<< /Type /Page /Parent 5 0 R >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Resources << /Font << /Inplace 9 0 R >> >> >>",
          "<< /Type /Page /Parent 2 0 R /Resources << /Font 8 0 R >> >>",
          "<< /Font << /TT 9 0 R /T1 10 0 R /T0 11 0 R /Map 12 0 R /Broken 13 0 R /Gone 99 0 R /Direct << /Subtype /Type0 >> "
          "/Plain 16 0 R /NotStream 17 0 R /Empty 18 0 R /Odd 42 >> >>",
          "<< /X 9 0 R >>",
          "<< /Type /Font /Subtype /TrueType >>",
          "<< /Type /Font /Subtype /Type1 >>",
          "<< /Type /Font /Subtype /Type0 >>",
          "<< /Type /Font /Subtype /Type0 /ToUnicode 14 0 R >>",
          "<< /Type /Font /Subtype /TrueType /ToUnicode 15 0 R >>",
          stream("", cmap),
          stream("/Filter /FlateDecode", cmap),
          "<< /Type /Font /ToUnicode 98 0 R >>",
          "<< /Subtype /Type0 /ToUnicode << /Length 3 >> >>",
          "<< /Subtype /Type1 /ToUnicode 19 0 R >>",
          stream("", "beginbfchar\n<01> /A\nendbfchar\n"),
      },
      "/Root 1 0 R /Size 20");
}

std::map<std::string, PdfFontDecoderKind> kinds(const PdfFontTable& table) {
  std::map<std::string, PdfFontDecoderKind> out;
  for (const auto& [name, decoder] : table) out[name] = decoder->kind;
  return out;
}

TEST(PdfFontTable, DecodersByFont) {
  auto document = PdfDocument::load(font_table_pdf());
  ASSERT_TRUE(document.has_value());
  using enum PdfFontDecoderKind;
  // A map that does not decode (Broken) or has no usable line (Empty) leaves
  // the simple font its own reading.
  const std::map<std::string, PdfFontDecoderKind> want = {
      {"TT", printable_ascii}, {"T1", printable_ascii}, {"T0", none},     {"Map", cmap},
      {"Broken", printable_ascii}, {"Direct", none},    {"Plain", printable_ascii},
      {"NotStream", none},     {"Empty", printable_ascii},
  };
  PdfFontCache cache;
  EXPECT_EQ(kinds(build_pdf_font_table(*document, {3, 0}, &cache)), want);
  EXPECT_EQ(kinds(build_pdf_font_table(*document, {3, 0})), want);
  EXPECT_EQ(kinds(build_pdf_font_table(*document, {4, 0}, &cache)),
            (std::map<std::string, PdfFontDecoderKind>{{"Inplace", printable_ascii}}));
  EXPECT_EQ(kinds(build_pdf_font_table(*document, {6, 0})), (std::map<std::string, PdfFontDecoderKind>{{"X", printable_ascii}}));
  EXPECT_TRUE(build_pdf_font_table(*document, {99, 0}).empty());

  const auto table = build_pdf_font_table(*document, {3, 0});
  EXPECT_EQ(decode_pdf_string(*table.at("Map"), "\x01\x02" "A"), "\xC3\xA9");
  EXPECT_EQ(decode_pdf_string(*table.at("TT"), "\x01\x02" "A"), "A");
}

}  // namespace
}  // namespace nilvo
