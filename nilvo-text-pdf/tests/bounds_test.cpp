// Small hostile files whose fonts and forms would make far more than they
// hold: each is read within its bounds or refused by name; and the reading's
// memory budget, asked at each thing the extraction holds.

#include "nilvo-text-pdf/src/fonts/fonts.hpp"
#include "nilvo-text-pdf/src/lines/lines.hpp"
#include "nilvo-text-pdf/src/source/source.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include "nilvo-pdf/tests/pdf_files.hpp"
#include "nilvo-text-pdf/tests/extract.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace nilvo {
namespace {

std::string form_stream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page (object 3) of the given content (object 4) and resources; `more`
// are objects 5, 6, …
std::string bounded_page(const std::string& resources, const std::string& content, const std::vector<std::string>& more) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " + resources + " >> >>",
      form_stream("", content)};
  bodies.insert(bodies.end(), more.begin(), more.end());
  return testing::hand_pdf(bodies, "/Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R");
}

// `count` font names /F0 … for object `first` + i (or `first` for all when `same`).
std::string font_list(std::size_t count, std::size_t first, bool same) {
  std::string names;
  for (std::size_t i = 0; i < count; ++i)
    names += "/F" + std::to_string(i) + " " + std::to_string(same ? first : first + i) + " 0 R ";
  return names;
}

std::expected<std::vector<PdfTextLine>, std::string> extract_within(const std::string& bytes, const PdfLinesLimits& limits = {}) {
  auto document = PdfDocument::load(bytes);
  if (!document) return std::unexpected("unreadable");
  return extract_pdf_lines(*document, document->pages().value_or(std::vector<PdfObjectId>{}), limits);
}

// The refusal of a reading, empty where it read.
std::string refusal(const std::expected<std::vector<PdfTextLine>, std::string>& read) { return read ? "" : read.error(); }

// The one map all 1,000 fonts of page 3 decode through (none where they do
// not share one), read through `cache`.
const PdfToUnicodeMap* shared_map(const std::string& bytes, PdfFontCache& cache) {
  auto document = PdfDocument::load(bytes);
  if (!document) return nullptr;
  const PdfFontTable table = build_pdf_font_table(*document, {3, 0}, &cache);
  std::set<const PdfToUnicodeMap*> maps;
  for (const auto& [name, decoder] : table) maps.insert(decoder->map.get());
  EXPECT_EQ(table.size(), 1000u);
  return maps.size() == 1 ? *maps.begin() : nullptr;
}

// The texts of the lines read.
std::vector<std::string> line_texts(const std::expected<std::vector<PdfTextLine>, std::string>& read) {
  std::vector<std::string> out;
  EXPECT_TRUE(read) << read.error();
  for (const auto& line : read.value_or(std::vector<PdfTextLine>{})) out.push_back(line.text);
  return out;
}

// A TrueType program of one table, a Unicode cmap of format 12 with one
// group: characters from `first` to U+10FFFF, glyphs from 1.
std::string one_group_truetype(std::uint32_t first) {
  const auto u16 = [](std::uint32_t n) { return std::string{static_cast<char>(n >> 8), static_cast<char>(n)}; };
  const auto u32 = [&](std::uint32_t n) { return u16(n >> 16) + u16(n & 0xFFFF); };
  const std::string subtable = u16(12) + u16(0) + u32(28) + u32(0) + u32(1) + u32(first) + u32(0x10FFFF) + u32(1);
  const std::string cmap = u16(0) + u16(1) + u16(3) + u16(10) + u32(12) + subtable;
  return u32(0x00010000) + u16(1) + u16(16) + u16(0) + u16(0) + "cmap" + u32(0) + u32(28) + u32(cmap.size()) + cmap;
}

TEST(PdfFontBounds, FontsNamingOneMapOrProgramShareItAsRanges) {
  // 1,000 composite fonts naming one map of one range over every two-byte
  // code, or (Identity fonts of a collection no table holds) one embedded
  // program whose one group names every glyph: each read once, kept as runs
  // (the program's glyphs 1 to 65,535 are U+4E00 on, those the surrogates
  // would be left out: two runs).
  struct Case {
    std::vector<std::string> shared;  // objects 5, 6, …; the fonts follow
    std::string font;
    std::string content;
    std::size_t runs;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{form_stream("", "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "1 beginbfrange <0000> <FFFF> <0000> endbfrange endcmap")},
       "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 5 0 R >>",
       "BT /F0 12 Tf 72 720 Td <4E2D6587> Tj /F999 12 Tf 0 -20 Td <00410042> Tj ET",
       1,
       {"\u4e2d\u6587", "AB"}},
      {{form_stream("", one_group_truetype(0x4E00)),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /P /CIDSystemInfo << /Registry (Own) /Ordering (Glyphs) "
        "/Supplement 0 >> /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /P /Flags 4 /FontFile2 5 0 R >>"},
       "<< /Type /Font /Subtype /Type0 /BaseFont /P /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
       "BT /F0 12 Tf 72 720 Td <00010002> Tj /F999 12 Tf 0 -20 Td <0003> Tj ET",
       2,
       {"\u4e00\u4e01", "\u4e02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    std::vector<std::string> more = c.shared;
    more.insert(more.end(), 1000, c.font);
    const std::string bytes = bounded_page("/Font << " + font_list(1000, 5 + c.shared.size(), false) + ">>", c.content, more);
    PdfFontCache cache;
    const PdfToUnicodeMap* map = shared_map(bytes, cache);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ranges.size(), c.runs);
    EXPECT_EQ(cache.maps.size() + cache.programs.size(), 1u);
    EXPECT_LT(cache.held, 1u << 20);
    EXPECT_EQ(line_texts(extract_within(bytes)), c.lines);
  }
}

TEST(PdfFontBounds, FontsHoldingMoreThanTheBoundAreRefused) {
  // 300 distinct standard fonts, each its 256 texts and widths.
  std::vector<std::string> more;
  for (int i = 0; i < 300; ++i) more.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string bytes =
      bounded_page("/Font << " + font_list(300, 5, false) + ">>", "BT /F299 12 Tf 72 720 Td (Hello) Tj ET", more);
  const auto read = extract_within(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->at(0).text, "Hello");
  PdfLinesLimits limits;
  limits.fonts = 1 << 20;
  EXPECT_EQ(refusal(extract_within(bytes, limits)), "the document's fonts hold more than 1048576 bytes");
  // A font dictionary of many names for one font counts its table too.
  const std::string names = bounded_page("/Font << " + font_list(20'000, 5, true) + ">>",
                                     "BT /F1 12 Tf 72 720 Td (Hello) Tj ET", {more[0]});
  EXPECT_EQ(refusal(extract_within(names, limits)), "the document's fonts hold more than 1048576 bytes");
}

// An embedded Type 1 program (object 5) whose built-in encoding names, at
// every code, a ligature of `letters` a's; its descriptor is object 6.
std::vector<std::string> long_named_program(std::size_t letters) {
  std::string name = "a";
  for (std::size_t i = 1; i < letters; ++i) name += "_a";
  std::string clear = "%!PS-AdobeFont-1.0: P 001.000\n/FontName /P def\n/Encoding 256 array\n";
  for (int code = 0; code < 256; ++code) clear += "dup " + std::to_string(code) + " /" + name + " put\n";
  clear += "readonly def\ncurrentfile eexec\n";
  return {form_stream("/Length1 " + std::to_string(clear.size()), clear),
          "<< /Type /FontDescriptor /FontName /P /Flags 4 /FontFile 5 0 R >>"};
}

// `count` fonts written in place, /F0 …, on the program of `long_named_program`.
std::string direct_fonts(std::size_t count, const std::string& encoding) {
  std::string names;
  for (std::size_t i = 0; i < count; ++i)
    names += "/F" + std::to_string(i) + " << /Type /Font /Subtype /Type1 /BaseFont /P /FontDescriptor 6 0 R" +
             encoding + " >> ";
  return names;
}

TEST(PdfFontBounds, FontsWrittenInPlaceShareTheProgramsEncodingAndAreCharged) {
  // 500 fonts written in the page's resources, each naming one program
  // whose encoding holds 256 texts of 2,000 letters (half a megabyte).
  const std::vector<std::string> program = long_named_program(2000);
  const std::string content = "BT /F499 12 Tf 72 720 Td <00> Tj ET";
  const std::string shared = bounded_page("/Font << " + direct_fonts(500, "") + ">>", content, program);
  auto document = PdfDocument::load(shared);
  ASSERT_TRUE(document);
  PdfFontCache cache;
  const PdfFontTable table = build_pdf_font_table(*document, {3, 0}, &cache);
  ASSERT_EQ(table.size(), 500u);
  std::set<const std::vector<std::string>*> texts;
  for (const auto& [name, decoder] : table) texts.insert(decoder->byte_texts.get());
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_NE(*texts.begin(), nullptr);
  EXPECT_EQ((**texts.begin())[7], std::string(2000, 'a'));
  // The program's texts are counted once, each font its own small part.
  EXPECT_GT(cache.held, 2000u * 256);
  EXPECT_LT(cache.held, 2000u * 256 + (1u << 20));
  // Read again (another page on the same resources) they are found, not made.
  const std::uint64_t held = cache.held;
  EXPECT_EQ(build_pdf_font_table(*document, {3, 0}, &cache).size(), 500u);
  EXPECT_EQ(cache.direct.size(), 500u);
  EXPECT_EQ(cache.held, held);
  EXPECT_EQ(line_texts(extract_within(shared)), std::vector<std::string>{std::string(2000, 'a')});

  // Each font changing the encoding holds its own copy, and the copies count
  // against the bound as an indirect font's do.
  PdfLinesLimits limits;
  limits.fonts = 16 << 20;
  const std::string own =
      bounded_page("/Font << " + direct_fonts(500, " /Encoding << /Differences [1 /b] >>") + ">>", content, program);
  EXPECT_EQ(refusal(extract_within(own, limits)), "the document's fonts hold more than 16777216 bytes");
  EXPECT_EQ(refusal(extract_within(shared, limits)), "");
}

TEST(PdfFontBounds, DifferencesCodesOutOfTheByteRangePlaceNothing) {
  // A code past the bytes (the largest integer among them) places none of
  // the names after it, and counting on from it overflows nothing; a later
  // code in range places its names again.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[9223372036854775807 /a /b]", "(\001\002AB)"},
      {"[255 /x /y /z]", "(\377AB)"},
      {"[-9223372036854775807 /a 65 /b /c]", "(\001AB)"},
      {"[9223372036854775807 /a 1 /q]", "(\001AB)"},
  };
  const std::vector<std::string> want = {"AB", "xAB", "bc", "qAB"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    const std::string bytes = bounded_page(
        "/Font << /F 5 0 R >>", "BT /F 12 Tf 72 720 Td " + cases[i].second + " Tj ET",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Q /Encoding << /Differences " + cases[i].first + " >> >>"});
    const auto lines = line_texts(extract_within(bytes));
    EXPECT_EQ(lines, std::vector<std::string>{want[i]});
  }
}

TEST(PdfFormBounds, AFormsFontsAreLookedUpNotCopiedAtEachDraw) {
  // A form of one operation with 2,000 fonts of its own, drawn 50,000 times:
  // its table is built once, and the page's fonts stay in reach around it.
  std::string content;
  for (int i = 0; i < 50'000; ++i) content += "/X Do\n";
  content += "BT /P 12 Tf 72 720 Td (page) Tj ET BT /F1999 12 Tf 72 700 Td (form font) Tj ET";
  const std::string bytes = bounded_page(
      "/Font << /P 6 0 R >> /XObject << /X 5 0 R >>", content,
      {form_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << " + font_list(2000, 6, true) +
                  ">> >>",
              "/F7 12 Tf"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  PdfLinesLimits limits;
  limits.fonts = 1 << 20;
  const auto lines = extract_within(bytes, limits);
  ASSERT_TRUE(lines) << lines.error();
  // The form's names are its own: the page does not know /F1999.
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ(lines->at(0).text, "page");
}

TEST(PdfFormBounds, TextMadeInsideNestedFormsCountsAsItIsMade) {
  // Six forms, each drawing the next 20 times, the last a 64 KiB string in the
  // page's font: 64 million strings asked for, refused at the text bound.
  std::vector<std::string> more = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "/N Do ";
  for (int level = 0; level < 5; ++level)
    more.push_back(form_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " +
                              std::to_string(7 + level) + " 0 R >> >>",
                          twenty));
  more.push_back(form_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                        "BT /F1 1 Tf 0 0 Td (" + std::string(64 << 10, 'x') + ") Tj ET"));
  const std::string bytes = bounded_page("/Font << /F1 5 0 R >> /XObject << /N 6 0 R >>", "/N Do " + twenty, more);
  // (The case files read it under the default bound; a smaller one keeps this quick.)
  PdfLinesLimits limits;
  limits.text = 1 << 20;
  EXPECT_EQ(refusal(extract_within(bytes, limits)), "the pages' text comes to more than 1048576 bytes");
}

// `pages` pages (objects 4, 6, …, their contents 5, 7, …) of `lines` lines
// each in Helvetica (object 3), each line of `words` words.
std::string pages_of_text(std::size_t pages, std::size_t lines, std::size_t words = 8) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (std::size_t page = 0; page < pages; ++page) {
    kids += std::to_string(4 + 2 * page) + " 0 R ";
    std::string content = "BT /F1 10 Tf 72 760 Td 12 TL\n";
    for (std::size_t line = 0; line < lines; ++line) {
      content += "(";
      for (std::size_t word = 0; word < words; ++word) content += "w" + std::to_string(page * 1000 + line) + " ";
      content += ") '\n";
    }
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(5 + 2 * page) +
                     " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    bodies.push_back(form_stream("", content + "ET"));
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return testing::hand_pdf(bodies, "/Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R");
}

// The extraction's lines under a budget of `bound` bytes (its peak in
// `peak`), or its refusal.
std::expected<std::size_t, std::string> lines_within(const std::string& bytes, std::uint64_t bound,
                                                     std::int64_t* peak = nullptr) {
  auto document = PdfDocument::load(bytes);
  if (!document) return std::unexpected("unreadable");
  const MemoryBudget budget(bound);
  std::expected<std::size_t, std::string> out = std::unexpected("");
  {
    auto list = extract_pdf_line_list(*document, document->pages().value_or(std::vector<PdfObjectId>{}));
    if (list) {
      out = list->places.size();
    } else {
      out = std::unexpected(list.error());
    }
  }
  // What was charged is given back with what it stood for.
  EXPECT_EQ(budget.held(), 0);
  if (peak != nullptr) *peak = budget.peak();
  return out;
}

TEST(PdfReadingBudget, WhatTheExtractionHoldsIsAskedOfTheBudgetAsItIsMade) {
  // The content streams, their operations and the lines kept: the reading's
  // peak is what it was charged at most, and a budget a byte under it refuses
  // the reading as soon as it is passed, a budget at it does not.
  for (const auto& [pages, lines] : {std::pair<std::size_t, std::size_t>{1, 40}, {30, 50}}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    const std::string bytes = pages_of_text(pages, lines);
    std::int64_t peak = 0;
    const auto whole = lines_within(bytes, std::uint64_t{1} << 40, &peak);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, pages * lines);
    // At the least one page's content and every line's text were held.
    EXPECT_GT(peak, static_cast<std::int64_t>(pages * lines * 8 * 4));
    const auto bound = static_cast<std::uint64_t>(peak);
    std::int64_t refused_peak = 0;
    EXPECT_EQ(lines_within(bytes, bound - 1, &refused_peak), std::unexpected(document_memory_message(bound - 1)));
    EXPECT_LE(refused_peak, peak);
    EXPECT_EQ(lines_within(bytes, bound), pages * lines);
  }
}

TEST(PdfReadingBudget, AStreamIsNeverInflatedPastWhatTheBudgetHasLeft) {
  // A page's 600 KB of content and a form's, under a budget of 100 KB: each
  // is refused by the budget before it is held, never charged past it.
  const std::string text = "BT /F1 10 Tf 72 700 Td (" + std::string(600'000, 'x') + ") Tj ET";
  const std::string page = bounded_page("/Font << /F1 5 0 R >>", text, {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const std::string form = bounded_page("/Font << /F1 5 0 R >> /XObject << /X 6 0 R >>", "/X Do",
                                        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                         form_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", text)});
  for (const std::string* bytes : {&page, &form}) {
    std::int64_t peak = 0;
    EXPECT_EQ(lines_within(*bytes, 100'000, &peak), std::unexpected(document_memory_message(100'000)));
    EXPECT_LE(peak, 100'000);
    EXPECT_EQ(lines_within(*bytes, 10'000'000), 1u);
  }
}

TEST(PdfReadingBudget, APdfTextIsChargedItsBytesItsPageTreeAndItsTree) {
  const auto read_under = [](const std::string& bytes, std::uint64_t bound) {
    const DocumentMemorySetting setting(bound);
    return pdf_text(bytes);
  };
  const auto refusal_of = [](const std::expected<PdfText, PdfTextError>& read) {
    EXPECT_TRUE(!read && read.error().variant() == PdfTextError::Variant::Limit);
    return read ? std::string() : read.error().message();
  };
  // 400 pages of a word each: the file's bytes fit a budget of 256 KiB, the
  // page tree's nodes at their charge do not.
  const std::string pages = pages_of_text(400, 1, 1);
  ASSERT_LT(pages.size(), std::size_t{256} << 10);
  EXPECT_EQ(refusal_of(read_under(pages, 256 << 10)), document_memory_message(256 << 10));
  const auto read = read_under(pages, default_document_memory);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->nodes().size(), 1u + 400 * 2);
  // One page of 5,000 short lines: its tree holds more than its extraction,
  // and a budget a byte under the reading's peak refuses the tree before it
  // is built; one at it reads.
  const std::string lines = pages_of_text(1, 5000, 1);
  std::int64_t peak = 0;
  {
    const MemoryBudget measured(std::uint64_t{1} << 40);
    ASSERT_TRUE(pdf_text(lines));
    peak = measured.peak();
  }
  std::int64_t extraction = 0;
  ASSERT_TRUE(lines_within(lines, std::uint64_t{1} << 40, &extraction));
  const auto bound = static_cast<std::uint64_t>(peak);
  ASSERT_LT(lines.size() + 2 * pdf_page_held_bytes + static_cast<std::uint64_t>(extraction), bound - 1);
  EXPECT_EQ(refusal_of(read_under(lines, bound - 1)), document_memory_message(bound - 1));
  EXPECT_TRUE(read_under(lines, bound));
}

}  // namespace
}  // namespace nilvo
