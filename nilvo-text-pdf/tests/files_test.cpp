// Files written by real tools (tests/data/make.py): reportlab pages in
// standard fonts (also in their named encodings and one glyph at a time),
// embedded TrueType and CID fonts, and a ghostscript page; their
// line texts are cross-checked against pdftotext in content order.

#include "nilvo-text-pdf/src/lines/lines.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-pdf/tests/pdf_files.hpp"
#include "nilvo-text-pdf/tests/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace nilvo {
namespace {

std::string data_path(const std::string& name) { return std::string(NILVO_SOURCE_DIR) + "/nilvo-text-pdf/tests/data/" + name; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<PdfTextLine> file_lines(const std::string& name) { return testing::lines_of(read_file(data_path(name))); }

struct Seen {
  std::uint32_t page;
  std::string text;
  double x;
  double y;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.page << ", \"" << s.text << "\", " << s.x << ", " << s.y << "}";
}

std::vector<Seen> seen(const std::vector<PdfTextLine>& lines) {
  std::vector<Seen> out;
  for (const auto& l : lines) out.push_back({l.page_number, l.text, l.x, l.y});
  return out;
}

TEST(PdfFiles, ReportlabFonts) {
  // Page 1: standard Type1 fonts without maps, by their WinAnsi encoding
  // (pieces on one y drawn right one first read left to right, as the page
  // shows them); page 2: the embedded DejaVu subset
  // through its ToUnicode map; page 3: a CID font without a map whose
  // UniJIS-UCS2-H codes are Unicode.
  const std::vector<Seen> want = {
      {1, "Quarterly report", 72, 720},
      {1, "left right", 72, 700},
      {1, "Caf\u00e9 au lait", 72, 680},
      {2, "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u043a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430", 72, 720},
      {2, "Caf\u00e9 \u2014 na\u00efve", 72, 700},
      {3, "\u65e5\u672c\u8a9e", 72, 720},
  };
  EXPECT_EQ(seen(file_lines("fonts.pdf")), want);
}

TEST(PdfFiles, GhostscriptThroughToUnicode) {
  // The DejaVu subset decodes through its map; the Times line is ASCII. The
  // page scales by 0.1 and back by 10 in 32-bit reals, and moves lines with
  // the apostrophe operator and a leading of 30.
  const std::vector<Seen> want = {
      {1, "Ghostscript page text", 72, 720},
      {1, "Second line here", 72, 690},
      {1, "Bold words", 72, 660},
  };
  const auto got = seen(file_lines("ghostscript.pdf"));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].page, want[i].page);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_NEAR(got[i].x, want[i].x, 1e-3);
    EXPECT_NEAR(got[i].y, want[i].y, 1e-3);
  }
}

// pdftotext's lines of one page in content order (in its reading order
// when not `raw`), empty lines left out.
std::vector<std::string> pdftotext_lines_at(const std::string& path, int page, bool raw = true) {
  const std::string command = std::string("pdftotext ") + (raw ? "-raw " : "") + "-enc UTF-8 -f " +
                              std::to_string(page) + " -l " + std::to_string(page) + " '" + path + "' -";
  std::vector<std::string> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\n\f", at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> pdftotext_lines(const std::string& name, int page, bool raw = true) {
  return pdftotext_lines_at(data_path(name), page, raw);
}

// The text without any of the given characters (UTF-8 each).
std::string without(std::string text, const std::vector<std::string>& marks) {
  for (const std::string& mark : marks)
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
  return text;
}

// The line texts of a PDF given as bytes.
std::vector<std::string> texts_of(const std::string& bytes) {
  std::vector<std::string> out;
  for (const auto& l : testing::lines_of(bytes)) out.push_back(l.text);
  return out;
}

// pdftotext's lines of the first page of a PDF given as bytes (written to a
// temporary file of that name).
std::vector<std::string> pdftotext_of(const std::string& bytes, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  auto lines = pdftotext_lines_at(path, 1);
  std::remove(path.c_str());
  return lines;
}

// One page whose /Resources hold the fonts of `fonts` (objects 5, 6, … in
// order, their names the keys) and whose content is object 4.
std::string one_page_pdf(const std::string& content, const std::vector<std::pair<std::string, std::string>>& fonts,
                         const std::vector<std::string>& more = {}) {
  std::string names;
  for (std::size_t i = 0; i < fonts.size(); ++i) names += "/" + fonts[i].first + " " + std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << " + names +
          ">> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  for (const auto& font : fonts) bodies.push_back(font.second);
  bodies.insert(bodies.end(), more.begin(), more.end());
  return testing::hand_pdf(bodies, "/Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R");
}

TEST(PdfFiles, LinesAgreeWithPdftotext) {
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  // Pages where both readings agree by design: text through ToUnicode maps,
  // encodings or a Unicode CMap, one piece per line (pdftotext orders pieces
  // on a line by x).
  // encodings.pdf: WinAnsi, MacRoman and Standard fonts; inherited.pdf: the
  // same page taking its resources from the /Pages node; spaced.pdf: one
  // glyph per drawString, joined into words by their widths; columns.pdf: two
  // columns under a title, read column by column (reportlab fills the left
  // column first, so pdftotext's content order is the reading order);
  // columns3.pdf: three columns, the last one shorter.
  const std::vector<std::pair<std::string, int>> table = {{"fonts.pdf", 2},       {"ghostscript.pdf", 1},
                                                          {"report.pdf", 1},      {"report.pdf", 3},
                                                          {"fonts.pdf", 3},       {"encodings.pdf", 1},
                                                          {"inherited.pdf", 1},   {"spaced.pdf", 1},
                                                          {"columns.pdf", 1},     {"columns3.pdf", 1}};
  for (const auto& [name, page] : table) {
    SCOPED_TRACE(name + " page " + std::to_string(page));
    std::vector<std::string> ours;
    for (const auto& l : file_lines(name))
      if (l.page_number == static_cast<std::uint32_t>(page)) ours.push_back(l.text);
    const auto theirs = pdftotext_lines(name, page);
    EXPECT_EQ(ours, theirs);
  }
}

TEST(PdfFiles, GlyphsPlacedOneByOneJoinIntoWords) {
  std::vector<std::string> texts;
  for (const auto& l : file_lines("spaced.pdf")) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Example document", "Spaces left as gaps here"}));
}

TEST(PdfFiles, DeclaredEncodingsReadAsTheirCharacters) {
  const std::vector<std::string> want = {
      "Na\u00efve caf\u00e9 \u2014 \u201cquoted\u201d it\u2019s \u20ac5",
      "Mac fa\u00e7ade \u0153uvre Stra\u00dfe \u2013 \u2020",
      "Standard \u2018single\u2019 \u00a1hola! fine Stra\u00dfe",
  };
  for (const std::string name : {"encodings.pdf", "inherited.pdf"}) {
    std::vector<std::string> texts;
    for (const auto& l : file_lines(name)) texts.push_back(l.text);
    EXPECT_EQ(texts, want) << name;
  }
}

// /Differences over WinAnsi, over Helvetica's own encoding and over the
// Symbol font's: names of the list, uniXXXX, uXXXXX, a
// ligature, a suffixed name, and a name nothing reads.
std::string differences_pdf() {
  return one_page_pdf(
      "BT /W 12 Tf 72 720 Td (\\200ukasz \\201\\202d\\203 \\204t \\205\\206 caf\\351) Tj ET\n"
      "BT /A 12 Tf 72 700 Td (\\200\\201 plain\\351) Tj ET\n"
      "BT /S 12 Tf 72 680 Td (abg \\200) Tj ET\n",
      {{"W", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
             "/Differences [128 /Lslash /lslash /oacute /zacute /f_i /A.sc /uni0416] >> >>"},
       {"A", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [128 /u1F600 /g17] >> >>"},
       {"S", "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [128 /Omega] >> >>"}});
}

TEST(PdfFiles, DifferencesReadByGlyphNameAsPdftotextReadsThem) {
  const std::string bytes = differences_pdf();
  const auto ours = texts_of(bytes);
  EXPECT_EQ(ours, (std::vector<std::string>{"\u0141ukasz \u0142\u00f3d\u017a fit A\u0416 caf\u00e9",
                                            "\U0001F600 plain\u00d8", "\u03b1\u03b2\u03b3 \u2126"}));
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  // pdftotext agrees; under no /BaseEncoding both take Helvetica's own
  // (Standard: E9 is Ø), but it reads the unknown name /g17 as a control.
  const auto theirs = pdftotext_of(bytes, "differences.pdf");
  ASSERT_EQ(theirs.size(), 3U);
  EXPECT_EQ(theirs[0], ours[0]);
  EXPECT_EQ(theirs[2], ours[2]);
}

// Composite fonts with Identity codes and no ToUnicode map: CIDs of Adobe's
// Japan1 and GB1 collections (no tool here writes these without a map).
std::string collection_pdf() {
  const auto font = [](const std::string& name, const std::string& ordering) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [<< /Type "
           "/Font /Subtype /CIDFontType0 /BaseFont /" + name + " /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
           ordering + ") /Supplement 4 >> /DW 1000 >>] >>";
  };
  return one_page_pdf("BT /J 12 Tf 72 720 Td <034B034D034F0351035304B0> Tj ET\n"
                      "BT /G 12 Tf 72 700 Td <11CF075310820A1810B50F4B07040DB3> Tj ET\n",
                      {{"J", font("KozMinPr6N-Regular", "Japan1")}, {"G", font("STSong-Light", "GB1")}});
}

TEST(PdfFiles, CjkCollectionsReadTheirCidsAsPdftotextReadsThem) {
  const std::string bytes = collection_pdf();
  const auto ours = texts_of(bytes);
  // CID 1200 is the ideograph one, which U+2F00 (the radical) names too.
  EXPECT_EQ(ours, (std::vector<std::string>{"\u3042\u3044\u3046\u3048\u304a\u4e00",
                                            "\u4e2d\u56fd\u996e\u6599\u6709\u9650\u516c\u53f8"}));
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  EXPECT_EQ(pdftotext_of(bytes, "collections.pdf"), ours);
}

// Arabic drawn as glyphs left to right (as shown), through a ToUnicode map:
// بيبي, then two words around a number.
std::string right_to_left_pdf() {
  const std::string cmap =
      "begincmap 5 beginbfchar <01> <0628> <02> <064A> <03> <0020> <04> <0031> <05> <0032> endbfchar endcmap";
  return one_page_pdf(
      "BT /F1 12 Tf 72 700 Td <02010201> Tj ET\n"
      "BT /F1 12 Tf 72 680 Td <0201020103040503020102> Tj ET\n"
      "BT /F1 12 Tf 72 660 Td [<0201> -20 <0201>] TJ ET\n",
      {{"F1", "<< /Type /Font /Subtype /TrueType /BaseFont /Kit /FirstChar 1 /Widths [500 500 500 500 500] /ToUnicode 6 0 R >>"}},
      {"<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"});
}

TEST(PdfFiles, AToUnicodeMapWithNoUsableLineLeavesTheFontsEncoding) {
  // An empty map and one of words only: the simple font reads by WinAnsi, as
  // pdftotext reads it.
  const std::string empty;
  const std::string words = "begincmap endcmap";
  const std::string bytes = one_page_pdf(
      "BT /F1 12 Tf 72 700 Td (Caf\\351 one) Tj ET\nBT /F2 12 Tf 72 680 Td (two) Tj ET\n",
      {{"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 7 0 R >>"},
       {"F2", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 8 0 R >>"}},
      {"<< /Length 0 >>\nstream\n" + empty + "\nendstream",
       "<< /Length " + std::to_string(words.size()) + " >>\nstream\n" + words + "\nendstream"});
  const auto ours = texts_of(bytes);
  EXPECT_EQ(ours, (std::vector<std::string>{"Caf\u00e9 one", "two"}));
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  EXPECT_EQ(pdftotext_of(bytes, "empty-maps.pdf"), ours);
}

TEST(PdfFiles, FormXObjectsDrawTheirTextWhereThePageDrawsThem) {
  // Page text, a form drawn twice (moved by the page's matrix, then by its
  // own /Matrix), a form with its own font resources that draws that form in
  // turn, one that draws itself (once: a form already being drawn is passed
  // over), and an image: as pdftotext reads them.
  const auto obj = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string page = "BT /F1 12 Tf 72 720 Td (Page top) Tj ET\nq 1 0 0 1 0 -100 cm /Stamp Do Q\n"
                           "/Stamp Do /Letter Do /Self Do /Picture Do\n";
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      "/XObject << /Stamp 6 0 R /Letter 7 0 R /Self 9 0 R /Picture 10 0 R >> >> >>",
      obj("", page),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      obj("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 0 -300]",
          "BT /F1 12 Tf 72 700 Td (Stamped text) Tj ET"),
      obj("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /G 8 0 R >> "
          "/XObject << /Inner 6 0 R >> >>",
          "BT /G 12 Tf 72 500 Td (Letter form) Tj ET q 1 0 0 1 0 -250 cm /Inner Do Q"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
      obj("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
          "/XObject << /Self 9 0 R >> >>",
          "/Self Do BT /F1 12 Tf 300 100 Td (Drawn again) Tj ET"),
      obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"),
  };
  const std::string bytes = testing::hand_pdf(bodies, "/Size 11 /Root 1 0 R");
  const auto ours = texts_of(bytes);
  EXPECT_EQ(ours, (std::vector<std::string>{"Page top", "Letter form", "Stamped text", "Stamped text", "Stamped text",
                                             "Drawn again"}));
  // pdftotext puts the Times line in a block of its own: the same lines, in its order.
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  auto peer = pdftotext_of(bytes, "forms.pdf");
  auto sorted = ours;
  std::sort(peer.begin(), peer.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(peer, sorted);
}

TEST(PdfFiles, AnIdentityFontWithoutAMapReadsByItsEmbeddedTrueTypeCmap) {
  // DejaVu Sans embedded whole as a CID font of the Identity collection, its
  // codes glyph numbers and no ToUnicode map: the program's own cmap names
  // each glyph's character (DejaVu's glyph for an ASCII letter is its code
  // less 29). pdftotext reads such codes as Unicode ("+HOOR"), no peer here.
  const std::string font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  NILVO_NEED(std::ifstream(font_path).good() ? std::nullopt
                                             : std::optional<std::string>("the DejaVu font is missing: install the "
                                                                          "Debian package fonts-dejavu-core (scripts/deps.sh)"));
  const std::string program = read_file(font_path);
  const std::string bytes = one_page_pdf(
      "BT /F1 12 Tf 72 700 Td <002b0048004f004f0052> Tj ET\nBT /F1 12 Tf 72 680 Td <005a0052005500470056> Tj ET\n",
      {{"F1", "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>"}},
      {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 600 >>",
       "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
       "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
       "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
           " >>\nstream\n" + program + "\nendstream"});
  EXPECT_EQ(texts_of(bytes), (std::vector<std::string>{"Hello", "words"}));
}

// Words of lines, accents drawn over their letters left out (pdftotext
// composes them with the letter they overlap; the page's glyphs here are
// read one by one).
std::vector<std::string> plain_words(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      const std::string word = line.substr(at, end - at);
      const bool accented = word.find_first_of("\xC2\xCB\xCC\xC4\xC3") != std::string::npos;
      if (!word.empty() && !accented) out.push_back(word);
      at = end + 1;
    }
  }
  return out;
}

TEST(PdfFiles, TexFontsReadThroughTheirEncodings) {
  // pdfTeX's Computer Modern Type 1 without a ToUnicode map reads by the
  // program's own OT1 encoding (ligatures, quotes, dashes; an accent TeX draws
  // over its letter, kerned apart, reads as the accented letter, a dotless i
  // with its combining mark as pdftotext gives it); its bitmap fonts (Type 3,
  // glyphs named by number) by the TeX encoding their codes show: T1 on page
  // 1, OT1 on page 2.
  const std::string line = "A specific office offers affluent \u201cquoted\u201d fish \u2013 and\u2014more.";
  const auto builtin = file_lines("tex-builtin.pdf");
  ASSERT_GE(builtin.size(), 2u);
  const std::string drawn_accents = " Na\u0131\u0308ve caf\u00e9 r\u00f4le";
  EXPECT_EQ(builtin[0].text, line + drawn_accents);
  EXPECT_EQ(builtin[1].text, "fj\u00f6rd.");
  const auto bitmap = file_lines("tex-bitmap.pdf");
  std::vector<std::string> texts;
  for (const auto& l : bitmap) texts.push_back(std::to_string(l.page_number) + " " + l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1 " + line + " Na\u00efve caf\u00e9 r\u00f4le", "1 fj\u00f6rd.", "1 1",
                                              "2 " + line + drawn_accents, "2 fj\u00f6rd.",
                                              "2 2"}));
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  // pdftotext reads the Type 1 font alike; its bitmap fonts' numbered glyphs
  // it reads as the characters of their numbers, the ligatures below 32 lost
  // ("specic oce" on page 1), the letters above 127 as Latin-1 ones.
  std::vector<std::string> ours;
  for (const auto& l : builtin) ours.push_back(l.text);
  EXPECT_EQ(plain_words(pdftotext_lines("tex-builtin.pdf", 1)), plain_words(ours));
  const auto theirs = pdftotext_lines("tex-bitmap.pdf", 1);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(theirs[0].find("specific"), std::string::npos) << theirs[0];
  EXPECT_NE(theirs[0].find("Na\u00efve caf\u00e9 r\u00f4le"), std::string::npos) << theirs[0];
}

// The characters of lines in order, their spaces left out: what the fonts
// decode, whatever the word breaks.
std::string characters_of(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines)
    for (char c : line)
      if (c != ' ') out += c;
  return out;
}

TEST(PdfFiles, OtherProducersFontsReadAsPdftotextReadsThem) {
  // groff's own PDF writer (a ToUnicode map of two-byte codes for a simple
  // font's one-byte ones, the rest by its /Differences), groff's PostScript
  // and dvips's Type 1 and bitmap fonts through ghostscript, LibreOffice.
  const std::string words = "A specific office offers affluent fish";
  const std::string accented = words + ", na\u00efve caf\u00e9 r\u00f4le \u2014 \u201cquoted\u201d fine.";
  const std::string quoted = words + ". \u201cQuoted\u201d fine. 1";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"groff.pdf", accented}, {"groff-ps.pdf", accented}, {"libreoffice.pdf", accented},
      {"dvips.pdf", quoted}, {"dvips-bitmap.pdf", quoted}};
  std::vector<std::string> read;
  for (const auto& [name, text] : files) {
    std::vector<std::string> ours;
    for (const auto& l : file_lines(name)) ours.push_back(l.text);
    read.push_back(characters_of(ours));
    EXPECT_EQ(read.back(), characters_of({text})) << name;
  }
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(read[i], characters_of(pdftotext_lines(files[i].first, 1))) << files[i].first;
}

TEST(PdfFiles, AToUnicodeMapThatMissesCodesLeavesThemToTheEncoding) {
  // The map names only "f" and "i" (as "F" and "I"): the other codes read by
  // the font's WinAnsi encoding and its /Differences (a glyph name at 1), as
  // pdftotext reads them.
  const std::string map = "1 beginbfchar\n<66> <0046>\n<69> <0049>\nendbfchar\n";
  const std::string bytes = one_page_pdf(
      "BT /F1 12 Tf 72 720 Td (fish and \\001 caf\\351) Tj ET",
      {{"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
              "/Differences [1 /Euro] >> /ToUnicode 6 0 R >>"}},
      {"<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream"});
  EXPECT_EQ(texts_of(bytes), (std::vector<std::string>{"FIsh and \u20ac caF\u00e9"}));
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  EXPECT_EQ(pdftotext_of(bytes, "missing-codes.pdf"), texts_of(bytes));
}

TEST(PdfFiles, PredefinedCmapsReadTheirCodesAsPdftotextReadsThem) {
  // predefined.pdf (reportlab's CID fonts): 90ms-RKSJ-H and EUC-H (Japan1),
  // GBK-EUC-H (GB1), ETen-B5-H (CNS1), KSCms-UHC-H (Korea1); ASCII in one byte
  // a code, the rest in two, placed by the fonts' /W.
  const std::vector<std::string> want = {
      "\u3042\u3044\u3046\u3048\u304a ABC \u65e5\u672c\u8a9e", "\u6771\u4eac 2024",
      "\u4e2d\u56fd\u996e\u6599\u6709\u9650\u516c\u53f8", "\u81fa\u5317\u5e02 101",
      "\ud55c\uad6d\uc5b4 \ud14c\uc2a4\ud2b8"};
  std::vector<std::string> ours;
  for (const auto& l : file_lines("predefined.pdf")) ours.push_back(l.text);
  EXPECT_EQ(ours, want);
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  EXPECT_EQ(pdftotext_lines("predefined.pdf", 1), ours);
}

TEST(PdfFiles, RightToLeftRunsComeInReadingOrder) {
  const std::string bytes = right_to_left_pdf();
  const auto ours = texts_of(bytes);
  // The number keeps its digits' order; the words read right to left.
  EXPECT_EQ(ours, (std::vector<std::string>{"\u0628\u064a\u0628\u064a", "\u064a\u0628\u064a 12 \u0628\u064a\u0628\u064a",
                                            "\u0628\u064a\u0628\u064a"}));
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  // pdftotext wraps each run in embedding marks (U+202B … U+202C); without them
  // the one-word lines agree.
  auto theirs = pdftotext_of(bytes, "right-to-left.pdf");
  for (std::string& line : theirs) line = without(line, {"\u202b", "\u202c"});
  ASSERT_EQ(theirs.size(), 3U);
  EXPECT_EQ(theirs[0], ours[0]);
  EXPECT_EQ(theirs[2], ours[2]);
}

// Each bracket as its mirror image.
std::string mirrored(std::string text) {
  for (char& c : text) {
    static constexpr std::string_view from = "()[]{}<>";
    static constexpr std::string_view to = ")(][}{><";
    if (const auto at = from.find(c); at != std::string_view::npos) c = to[at];
  }
  return text;
}

TEST(PdfFiles, RightToLeftGlyphsPlacedOneByOneReadAsTheirLine) {
  // hebrew.pdf: python-bidi's layout of each line drawn glyph by glyph, in
  // reading order (right to left) or left to right; the last line's words
  // are whole strings drawn right to left.
  const std::vector<std::string> want = {
      "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
      "\u05de\u05d7\u05d9\u05e8 120 \u05e9\u05e7\u05dc",
      "(\u05e9\u05dc\u05d5\u05dd) \u05e2\u05d5\u05dc\u05dd",
      "\u05d4\u05e1\u05e4\u05e8 Python 3 \u05d7\u05d3\u05e9",
      "\u05db\u05ea\u05d5\u05d1 [\u05d0] \u05d5{\u05d1} <\u05d2>",
      "Hello \u05e9\u05dc\u05d5\u05dd world",
      "12.5% \u05de\u05ea\u05d5\u05da 300",
      "\u05d0\u05d1\u05d2 1,234.56 \u05d3\u05d4\u05d5",
      "\u05e1\u05e4\u05e8 \u05d8\u05d5\u05d1 \u05de\u05d0\u05d5\u05d3",
  };
  std::vector<std::string> ours;
  for (const auto& l : file_lines("hebrew.pdf")) ours.push_back(l.text);
  EXPECT_EQ(ours, want);
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  // pdftotext in its reading order wraps right-to-left runs in U+202B … U+202C
  // and left-to-right ones inside in U+202A … U+202C, the space before such a
  // run moved into it; it leaves brackets as drawn, and reads every line of
  // a mostly right-to-left page right to left.
  const auto theirs = pdftotext_lines("hebrew.pdf", 1, false);
  ASSERT_EQ(theirs.size(), want.size());
  const std::vector<std::string> embedding = {"\u202b", "\u202c"};
  const std::vector<std::string> spaced = {"\u202a", "\u202b", "\u202c", " "};
  enum Compare { exact, brackets, unspaced, differs };
  const std::vector<Compare> how = {exact, unspaced, brackets, unspaced, brackets, differs, unspaced, unspaced, exact};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i]);
    if (how[i] == exact) EXPECT_EQ(without(theirs[i], embedding), ours[i]);
    if (how[i] == brackets) EXPECT_EQ(mirrored(without(theirs[i], embedding)), ours[i]);
    if (how[i] == unspaced) EXPECT_EQ(without(theirs[i], spaced), without(ours[i], {" "}));
  }
}

TEST(PdfFiles, ColumnsOfRightToLeftLinesReadFromTheRight) {
  // hebrew-columns.pdf: a title, then lines 1-12 in the right column and
  // 13-24 in the left, each drawn glyph by glyph in reading order.
  std::vector<std::string> ours;
  for (const auto& l : file_lines("hebrew-columns.pdf")) ours.push_back(l.text);
  ASSERT_EQ(ours.size(), 25U);
  EXPECT_EQ(ours[0], "\u05db\u05d5\u05ea\u05e8\u05ea \u05de\u05e2\u05dc \u05e9\u05ea\u05d9 "
                     "\u05d4\u05e2\u05de\u05d5\u05d3\u05d5\u05ea");
  for (std::size_t i = 1; i < ours.size(); ++i) EXPECT_TRUE(ours[i].starts_with(std::to_string(i) + " ")) << ours[i];
  NILVO_NEED_TOOL("pdftotext", "poppler-utils");
  // pdftotext agrees but for where it puts the space after each line's number.
  const auto theirs = pdftotext_lines("hebrew-columns.pdf", 1, false);
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(without(theirs[i], {"\u202a", "\u202b", "\u202c", " "}), without(ours[i], {" "}));
}

TEST(PdfLines, ReadingOrderOfDrawnText) {
  // Drawn order (left to right on the page) to reading order.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text, 12 (x)", "plain text, 12 (x)"},
      {"\u05dd\u05d5\u05dc\u05e9", "\u05e9\u05dc\u05d5\u05dd"},
      // Numbers keep their order, brackets in the run turn.
      {"\u05d1 3.14 \u05d0", "\u05d0 3.14 \u05d1"},
      {"\u05d1 (\u05d0)", "(\u05d0) \u05d1"},
      {"\u05d2 [\u05d1 \u05d0] x", "x [\u05d0 \u05d1] \u05d2"},
      // A left-to-right line keeps its run of right-to-left letters in place,
      // brackets around it too.
      {"see \u05d1\u05d0 here", "see \u05d0\u05d1 here"},
      {"see (\u05d1 \u05d0) here", "see (\u05d0 \u05d1) here"},
      // Arabic letters, Arabic-Indic digits, a point drawn before its letter.
      {"\u0628\u064a \u0661\u0662 \u064a", "\u064a \u0661\u0662 \u064a\u0628"},
      {"\u05b8\u05d0\u05d1", "\u05d1\u05d0\u05b8"},
      // A left-to-right sentence holding more right-to-left letters than
      // its own keeps its order; one that starts and ends right to left turns.
      {"So \u05d3\u05de\u05d5\u05e2 \u05e8\u05d5\u05dc\u05d3\u05d2\u05de\u05d4 on.",
       "So \u05d4\u05de\u05d2\u05d3\u05dc\u05d5\u05e8 \u05e2\u05d5\u05de\u05d3 on."},
      {"\u05d3\u05de\u05d5\u05e2 on the sign \u05e8\u05d5\u05dc", "\u05dc\u05d5\u05e8 on the sign \u05e2\u05d5\u05de\u05d3"},
      // Outside the Basic Multilingual Plane.
      {"\U00010900\U00010901 \U0001F600", "\U0001F600 \U00010901\U00010900"},
  };
  for (const auto& [drawn, read] : cases) EXPECT_EQ(pdf_reading_order(drawn), read) << drawn;
  // Ends that differ: the side the line is set from decides, else the count.
  const std::string ends = "It ends \u05d6\u05d5\u05d4\u05d3\u05d2\u05d1\u05d0.";
  EXPECT_EQ(pdf_reading_order(ends, -1), "It ends \u05d0\u05d1\u05d2\u05d3\u05d4\u05d5\u05d6.");
  EXPECT_EQ(pdf_reading_order(ends, 1), ".\u05d0\u05d1\u05d2\u05d3\u05d4\u05d5\u05d6 It ends");
  EXPECT_EQ(pdf_reading_order(ends), pdf_reading_order(ends, 1));
  // A sentence's period at the left end against a letter: read from the
  // right, whatever the side.
  EXPECT_EQ(pdf_reading_order(".noon ta \u05d6\u05d5", -1), "\u05d5\u05d6 noon ta.");
  EXPECT_EQ(pdf_reading_order(". noon ta \u05d6\u05d5", -1), ". noon ta \u05d5\u05d6");
}

}  // namespace
}  // namespace nilvo
