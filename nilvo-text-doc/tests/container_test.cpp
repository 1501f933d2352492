/*
 * Builds small Word files in memory and checks what read_doc_stories returns: characters, story
 * lengths, note positions, summary metadata or an error message. The Word 97 cases make the piece
 * table first, because the Fib carries its size, then wrap the document and table streams in a
 * compound file. The summary cases add a property set to a one-piece document and look at the
 * metadata. The Word 6 cases write a single stream at fixed offsets, optionally with a font table
 * and a page of character runs that choose the code page.
 */
#include "nilvo-text-doc/src/container/container.hpp"

#include "nilvo-text-doc/tests/word_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

using namespace nilvo::testing;

// Turns either outcome into one string, so a file that should fail but reads gives "read" and
// shows as a plain mismatch; error() may not be called on a result that holds a value.
std::string message_of(const std::string& bytes) {
  auto stories = read_doc_stories(bytes);
  return stories ? "read" : stories.error().message();
}

// The stream's name is given apart from the flags, so a case can ask for one table stream and
// supply another: 0x0200 looks for 1Table, 0x0000 for 0Table.
std::string with_clx(const std::string& clx, std::uint16_t flags = 0x0200, std::string table_name = "1Table") {
  Fib fib;
  fib.flags = flags;
  fib.lcb_clx = static_cast<std::uint32_t>(clx.size());
  return compound_file({{"WordDocument", word_stream(fib)}, {table_name, clx}}).bytes;
}

TEST(Word97Container, EachDamageEndsWithItsMessage) {
  Fib wide;
  wide.fc_clx = 100;
  Fib encrypted;
  // Bit 0x0100, added to the 0x0200 that chooses 1Table, marks the streams as encrypted.
  encrypted.flags = 0x0300;
  Fib word6;
  word6.ident = 0xA5DC;
  // A Prc is 0x01, a two-byte length and its bytes; the Pcdt is 0x02, a four-byte size and the
  // PlcPcd. With n pieces the PlcPcd holds n + 1 positions of four bytes and n descriptors of
  // eight, so its size must be 4 + 12n: 3 is too short and 10 leaves six bytes over. Strings with
  // zero bytes inside need the explicit length, as a bare literal would end at the first zero.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), "not an OLE2 compound file: "},
      {compound_file({{"Other", "x"}}).bytes, "no WordDocument stream \u2014 not a Word document"},
      {compound_file({{"WordDocument", "x"}}).bytes, "the FIB is not Word's (ident 0x0)"},
      {compound_file({{"WordDocument", word_stream(word6)}}).bytes, "a Word 6/95 document: only Word 97 and later are read"},
      {std::string("\xDB\xA5\x2D\x00", 4) + std::string(60, '\0'), "a Word 2 document: only Word 97 and later are read"},
      {compound_file({{"WordDocument", word_stream(Fib{}).substr(0, 400)}, {"1Table", "abc"}}).bytes,
       "the piece table is malformed: no Pcdt"},
      {compound_file({{"WordDocument", word_stream(wide).substr(0, 424)}, {"1Table", "abc"}}).bytes,
       "the piece table is malformed: CLX out of range"},
      {with_clx(std::string("\x01\x02\x00" "ab\x01\x00\x00", 8)), "the piece table is malformed: no Pcdt"},
      {with_clx(std::string("\x01\x02", 2)), "the piece table is malformed: Prc truncated"},
      {with_clx(std::string("\x02\x01", 2)), "the piece table is malformed: Pcdt truncated"},
      {with_clx("\x02" + le32(100) + "abcd"), "the piece table is malformed: PlcPcd out of range"},
      {with_clx("\x02" + le32(3) + "abc"), "the piece table is malformed: PlcPcd size"},
      {with_clx("\x02" + le32(10) + std::string(10, '\0')), "the piece table is malformed: PlcPcd size"},
      {with_clx("\x07"), "the piece table is malformed: no Pcdt"},
      {with_clx(pcdt({0}, {}), 0x0200, "Data"), "the table stream 1Table is missing"},
      {with_clx(pcdt({0}, {}), 0x0000, "Data"), "the table stream 0Table is missing"},
      {compound_file({{"WordDocument", word_stream(encrypted)}, {"1Table", pcdt({0}, {})}}).bytes,
       "the document is password-protected (its streams are encrypted)"},
  };
  for (const auto& [bytes, expected] : cases) {
    const std::string got = message_of(bytes);
    // An expected text ending in a colon and a space is compared as a prefix, because the detail
    // after it varies; the size check still demands some detail.
    if (expected.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(expected) && got.size() > expected.size()) << got;
    } else {
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(Word97Container, PieceTablesOfNoneOneAndTwoPiecesAndEitherTableStream) {
  // Size 4: no piece; 16: one; 28: two, after a Prc that is skipped.
  auto empty = read_doc_stories(with_clx(pcdt({0}, {})));
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE(empty->chars.empty());

  // A piece of single bytes stores its offset doubled, with the compressed flag; a UTF-16 piece
  // stores it plainly. Positions 0, 2, 3 give two single bytes at piece_text_at, then one unit of
  // two bytes right behind them, hence the + 2.
  const std::string two = std::string("\x01\x01\x00" "z", 4) +
                          pcdt({0, 2, 3}, {(piece_text_at * 2) | compressed, piece_text_at + 2});
  Fib fib;
  fib.flags = 0x0200;
  fib.lcb_clx = static_cast<std::uint32_t>(two.size());
  const std::string text = std::string("ab\x42\x04", 4);  // "ab", then U+0442 as UTF-16LE
  for (const std::string name : {"1Table", "0Table"}) {  // 1Table asked for, 0Table taken when it is alone
    auto stories = read_doc_stories(compound_file({{"WordDocument", word_stream(fib, text)}, {name, two}}).bytes);
    ASSERT_TRUE(stories) << stories.error().message();
    EXPECT_EQ(stories->chars, U"ab\u0442");
  }
}

TEST(Word97Container, PiecesDecodeByTheFixedMappingThenTheLanguagesCodePage) {
  struct Case {
    std::string byte;
    std::uint16_t lid;
    char32_t expected;
  };
  // Byte 0x93 gives the same quote under English, Russian and Japanese because the fixed mapping
  // is asked first; under Shift_JIS alone it would be a lead byte. 0xE9 lies outside that mapping,
  // so the language decides: U+00E9 by cp1252, U+0439 by cp1251.
  const Case cases[] = {
      {"\x93", 0x0409, U'\u201C'}, {"\x93", 0x0419, U'\u201C'}, {"\x93", 0x0411, U'\u201C'},
      {"\x80", 0x0409, U'\u20AC'}, {"\xE9", 0x0409, U'\u00E9'}, {"\xE9", 0x0419, U'\u0439'},
      {"\x8C", 0x0415, U'\u0152'},  // the mapping over cp1250's own letter there
      {"\x8E", 0x0409, U'\u017D'},  // left out of the mapping: the code page decides
      {"\xE0", 0x0411, U'\uFFFD'},  // a Shift_JIS lead byte alone
      {"\xB1", 0x0411, U'\uFF71'},  // a half-width katakana stands alone
  };
  for (const Case& c : cases) {
    auto stories = read_doc_stories(one_piece_document(c.byte, c.lid));
    ASSERT_TRUE(stories) << stories.error().message();
    EXPECT_EQ(stories->chars, std::u32string(1, c.expected)) << std::hex << c.lid;
  }
  // The low ten bits of the number are not enough to choose a page: 0x041A and 0x0C1A share them,
  // yet one is Latin script in cp1250 and the other Cyrillic in cp1251. 0x0404 and 0x0804 part in
  // the same way, into big5 and gbk.
  const std::pair<std::uint16_t, std::string_view> labels[] = {
      {0x0804, "gbk"},       {0x1004, "gbk"},          {0x0404, "big5"},         {0x0411, "shift_jis"},
      {0x0412, "euc-kr"},    {0x0419, "windows-1251"}, {0x0401, "windows-1256"}, {0x0405, "windows-1250"},
      {0x0408, "windows-1253"}, {0x040D, "windows-1255"}, {0x041E, "windows-874"}, {0x041F, "windows-1254"},
      {0x0426, "windows-1257"}, {0x042A, "windows-1258"}, {0x0409, "windows-1252"}, {0x007F, "windows-1252"},
      {0x041A, "windows-1250"}, {0x081A, "windows-1250"}, {0x0C1A, "windows-1251"}, {0x201A, "windows-1251"},
  };
  for (const auto& [lid, label] : labels) {
    EXPECT_EQ(word_code_page_label(lid), label) << std::hex << lid;
    EXPECT_TRUE(encoding_for_label(label)) << label;
  }
}

TEST(Word97Container, PiecesAreCutAtTheStreamsEnd) {
  struct Case {
    std::vector<std::uint32_t> cps;
    std::uint32_t fc;
    std::u32string expected;
  };
  const std::uint32_t past = piece_text_at + 100;
  // The same three bytes are read two ways. As UTF-16 they hold 3 / 2 = 1 whole unit, 41 00, so
  // "A"; as single bytes they are three characters, the zero included. In the last case the count
  // doubled to bytes is 0x1FFFFFFFE, which needs more than 32 bits.
  const Case cases[] = {
      {{0, 2}, piece_text_at, U"A"},           // two units asked for, three bytes there: the odd one is lost
      {{0, 5}, past, U""},                      // starts past the end
      {{0, 9}, (piece_text_at * 2) | compressed, std::u32string(U"A\0B", 3)},  // compressed, cut
      {{7, 3}, piece_text_at, U""},             // positions running backwards count nothing
      {{0, 0xFFFFFFFFu}, 0x3FFFFFFFu, U""},     // the largest offset and count do not wrap
  };
  for (const Case& c : cases) {
    const std::string clx = pcdt(c.cps, {c.fc});
    Fib fib;
    fib.lcb_clx = static_cast<std::uint32_t>(clx.size());
    auto stories = read_doc_stories(
        compound_file({{"WordDocument", word_stream(fib, std::string("A\0B", 3))}, {"1Table", clx}}).bytes);
    ASSERT_TRUE(stories) << stories.error().message();
    EXPECT_EQ(stories->chars, c.expected);
  }
}

TEST(Word97Container, OverlappingPiecesHoldNoMoreCharactersThanTheStreamHasBytes) {
  std::vector<std::uint32_t> cps, fcs;
  for (std::uint32_t i = 0; i <= 2000; ++i) cps.push_back(i * 100);
  fcs.assign(2000, piece_text_at);  // every piece reads the same 100 units
  const std::string clx = pcdt(cps, fcs);
  Fib fib;
  fib.lcb_clx = static_cast<std::uint32_t>(clx.size());
  const std::string word = word_stream(fib, std::string(200, 'a'));
  auto stories = read_doc_stories(compound_file({{"WordDocument", word}, {"1Table", clx}}).bytes);
  ASSERT_TRUE(stories) << stories.error().message();
  // The pieces claim 2000 * 100 = 200,000 characters from 200 bytes of text. The total is capped
  // at the stream's byte count, so a small file with repeated pieces cannot make the text grow
  // without limit.
  EXPECT_EQ(stories->chars.size(), word.size());
}

TEST(Word97Container, FootnotePositionsAreReadWhenTheyFitTheTableStream) {
  const std::string clx = pcdt({0}, {});
  const std::string bounds = le32(0) + le32(10) + le32(25) + "xy";  // a trailing part of two bytes is dropped
  // The bounds are the table stream's last 14 bytes, so 14 just fits and gives three positions. A
  // length of 15 runs one byte past the end and drops the whole list without an error. Added to
  // the offset in 32 bits, 0xFFFFFFFF would wrap to one less than the offset and seem to fit, so
  // it has to be refused as well.
  for (const auto& [length, expected] : std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>{
           {14, {0, 10, 25}}, {15, {}}, {0xFFFFFFFFu, {}}}) {
    Fib fib;
    fib.lcb_clx = static_cast<std::uint32_t>(clx.size());
    fib.fc_ftn = static_cast<std::uint32_t>(clx.size());
    fib.lcb_ftn = length;
    fib.ccp_text = 7;
    fib.ccp_ftn = 9;
    auto stories = read_doc_stories(compound_file({{"WordDocument", word_stream(fib)}, {"1Table", clx + bounds}}).bytes);
    ASSERT_TRUE(stories) << stories.error().message();
    EXPECT_EQ(stories->footnote_bounds, expected) << length;
    // Both lengths come straight from the header, though this file has no piece and so no
    // characters. Whoever cuts the stories must therefore limit the lengths to the characters
    // present.
    EXPECT_EQ(stories->main_length, 7u);
    EXPECT_EQ(stories->footnote_length, 9u);
  }
}

// ---------------------------------------------------------------- summary

TextMetadata summary_of(const std::string& set, std::uint16_t lid = 0x0409) {
  auto stories = read_doc_stories(one_piece_document("x", lid, {{summary_stream_name, set}}));
  // ASSERT_TRUE returns without a value and so cannot stand in a function that returns one. The
  // check only records the failure, and the next line gives empty metadata in place of a missing
  // result.
  EXPECT_TRUE(stories) << stories.error().message();
  return stories ? stories->metadata : TextMetadata{};
}

std::string utf16(const std::u16string& text) {
  std::string b;
  for (char16_t u : text) b += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return b;
}

// The count is in 16-bit units, not bytes: u"Ann" is written as 3 followed by six bytes.
std::string lpwstr(const std::u16string& text) { return le32(static_cast<std::uint32_t>(text.size())) + utf16(text); }

std::string code_page(std::uint16_t page) {
  std::string b(4, '\0');
  put_u16(b, 0, page);
  return b;
}

TEST(Word97Summary, PropertiesBecomeTheMetadata) {
  auto missing = read_doc_stories(one_piece_document("x"));
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->metadata.entries.empty());
  EXPECT_FALSE(missing->metadata.title);

  // Each property is its number, its type and its bytes; type 30 is a narrow string and 31 a wide
  // one. The second author has another type, so it must leave "Ann Smith" in place.
  const TextMetadata all = summary_of(property_set({
      {2, 31, lpwstr(u"A  B\0pad")},
      {3, 30, lpstr("Letters\0")},
      {4, 30, lpstr(" Ann   Smith ")},
      {5, 30, lpstr("alpha; Beta,beta , gamma")},
      {6, 30, lpstr("\xEF\xBB\xBF" "caf\xC3\xA9")},
      {2, 30, lpstr("Second")},
      {7, 30, lpstr("ignored")},
      {4, 64, "12345678"},  // a type the reader does not take
  }));
  // A repeated property replaces the title field, while the entries below keep both values under
  // the one name, in reading order.
  EXPECT_EQ(all.title, "Second");
  EXPECT_EQ(all.category, "Letters");
  EXPECT_EQ(all.author, "Ann Smith");
  // The three leading bytes are the UTF-8 byte order mark. It overrides the document's cp1252 and
  // is itself left out of the text.
  EXPECT_EQ(all.description, "caf\u00e9");
  // Keywords split at semicolons and commas, are trimmed, and drop repeats without regard to case:
  // "beta" goes because "Beta" came first, whose spelling stays. The keywords entry keeps the
  // unsplit string.
  EXPECT_EQ(all.tags, (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  const std::vector<std::pair<std::string, std::vector<std::string>>> entries = {
      {"title", {"A B", "Second"}},
      {"subject", {"Letters"}},
      {"author", {"Ann Smith"}},
      {"keywords", {"alpha; Beta,beta , gamma"}},
      {"description", {"caf\u00e9"}},
  };
  EXPECT_EQ(all.entries, entries);
}

TEST(Word97Summary, NarrowStringsDecodeByTheSetsCodePageElseTheDocuments) {
  struct Case {
    std::vector<Property> properties;
    std::uint16_t lid;
    std::string expected;
  };
  // 0x93 is the same quote in cp1251 and cp1252, so the last byte tells which page was used:
  // U+0439 or U+00E9.
  const std::string quoted = lpstr("\x93q\xE9");
  // Under page 1200 the end must be sought in 16-bit units: "Title" has a zero byte after each
  // letter, so stopping at the first zero byte would leave "T". The last case has no code page
  // property, and its byte order mark alone selects UTF-16.
  const Case cases[] = {
      {{{1, 2, code_page(1252)}, {2, 30, quoted}}, 0x0419, "\u201Cq\u00e9"},
      {{{2, 30, quoted}}, 0x0419, "\u201Cq\u0439"},               // no code page: the document's (1251)
      {{{1, 2, code_page(37)}, {2, 30, quoted}}, 0x0419, "\u201Cq\u0439"},  // unknown: the document's stays
      {{{1, 2, code_page(1251)}, {1, 2, code_page(1252)}, {2, 30, quoted}}, 0x0419, "\u201Cq\u00e9"},  // the last wins
      {{{1, 2, code_page(1200)}, {2, 30, lpstr(utf16(u"Title") + std::string(2, '\0') + "zz")}}, 0x0409, "Title"},
      {{{1, 2, code_page(1200)}, {2, 30, lpstr("\xFF\xFE" + utf16(u"Title"))}}, 0x0409, "Title"},
      {{{1, 2, code_page(65001)}, {2, 30, lpstr("\xD0\xAF")}}, 0x0409, "\u042F"},
      {{{2, 30, lpstr("\xFF\xFE" + utf16(u"\u042F"))}}, 0x0409, "\u042F"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary_of(property_set(c.properties), c.lid).title, c.expected);
}

TEST(Word97Summary, DamageGivesFewerPropertiesNeverAnError) {
  std::vector<Property> many;
  // Each later title replaces the one before, so the title left at the end tells how many
  // properties were read: "t63" is the 64th.
  for (std::uint32_t i = 0; i < 70; ++i) many.push_back({2, 30, lpstr("t" + std::to_string(i))});
  EXPECT_EQ(summary_of(property_set(many, 200)).title, "t63");  // 200 declared, 64 read

  std::string cut = property_set({{2, 30, lpstr("whole title")}});
  EXPECT_EQ(summary_of(cut.substr(0, cut.size() - 6)).title, "whole");  // the string cut at the end

  std::string far = property_set({{2, 30, lpstr("t")}});
  put_u32(far, 44, 0xFFFFFFF0u);  // the section past the end
  EXPECT_FALSE(summary_of(far).title);
  // One byte short of the 48 that come before the first section.
  EXPECT_TRUE(summary_of(std::string(47, '\0')).entries.empty());

  std::string huge = property_set({{2, 30, lpstr("t")}, {4, 31, lpwstr(u"Ann")}});
  // The section starts at 48 with eight bytes of size and count; the first entry follows with its
  // number in four bytes and then its offset. Only that entry is lost, and the author behind it is
  // still read.
  put_u32(huge, 48 + 8 + 4, 0xFFFFFFFFu);  // the first value's offset past the end
  const TextMetadata left = summary_of(huge);
  EXPECT_FALSE(left.title);
  EXPECT_EQ(left.author, "Ann");
}

// A Word 6 stream saved whole: the FIB's fields, the text at 512, a font
// table at 256 and the CHPX bin table at 384 naming one page at 1024.
std::string word6_stream(std::uint16_t lid, const std::string& text, const std::string& fonts = {},
                         const std::string& chpx_page = {}) {
  // The parts must not run into each other: the font table has 128 bytes before the bin table, and
  // the text 512 before the run page.
  std::string b(1536, '\0');
  put_u16(b, 0, 0xA5DC);
  put_u16(b, 2, 101);
  put_u16(b, 6, lid);
  put_u32(b, 24, 512);
  put_u32(b, 28, 512 + static_cast<std::uint32_t>(text.size()));
  // This length counts bytes, as Word 6 text is stored in bytes; the reader reports it in
  // characters.
  put_u32(b, 52, static_cast<std::uint32_t>(text.size()));
  b.replace(512, text.size(), text);
  if (!fonts.empty()) {
    put_u32(b, 0xD0, 256);
    put_u32(b, 0xD4, static_cast<std::uint32_t>(fonts.size()));
    b.replace(256, fonts.size(), fonts);
  }
  if (!chpx_page.empty()) {
    // One range: the text's first and end offsets, then a two-byte page number. Pages are 512
    // bytes, so number 2 means 2 * 512 = 1024, where the run page is put.
    const std::string bins = le32(512) + le32(512 + static_cast<std::uint32_t>(text.size())) + std::string("\x02\x00", 2);
    put_u32(b, 0xB8, 384);
    put_u32(b, 0xBC, static_cast<std::uint32_t>(bins.size()));
    b.replace(384, bins.size(), bins);
    b.replace(1024, chpx_page.size(), chpx_page);
  }
  return compound_file({{"WordDocument", b}}).bytes;
}

// A Word 6 font: its character set and name.
std::string word6_font(unsigned char charset, const std::string& name) {
  std::string ffn = std::string("\x16\x90\x01", 3) + static_cast<char>(charset) + '\0' + name + '\0';
  // The leading byte counts the bytes after it, not itself, and steps the reader to the next font;
  // a record has to stay within 255 bytes.
  return static_cast<char>(ffn.size()) + ffn;
}

TEST(Word6Container, EastAsianTextPairsLeadAndTrailBytes) {
  // Shift_JIS for "日本", a paragraph mark, a lone lead byte at the end.
  const std::string text = std::string("\x93\xfa\x96\x7b\r\x93", 6);
  auto stories = read_doc_stories(word6_stream(0x0411, text));
  ASSERT_TRUE(stories) << stories.error().message();
  EXPECT_EQ(stories->chars, U"\u65e5\u672c\r\uFFFD");
  // The length is restated in characters because the stories are cut from chars by it; the
  // header's six would reach past the end.
  EXPECT_EQ(stories->main_length, 4u);  // six bytes, four characters
  // The same bytes under GBK are other pairs; under an English header, single bytes.
  auto chinese = read_doc_stories(word6_stream(0x0804, std::string("\xc4\xe3\xba\xc3", 4)));
  ASSERT_TRUE(chinese);
  EXPECT_EQ(chinese->chars, U"\u4f60\u597d");
  auto english = read_doc_stories(word6_stream(0x0409, std::string("\xc4\xe3", 2)));
  ASSERT_TRUE(english);
  EXPECT_EQ(english->chars, U"\u00c4\u00e3");
}

TEST(Word6Container, EachRunDecodesInItsFontsCharacterSet) {
  const std::string fonts_body = word6_font(0, "Times New Roman") + word6_font(204, "Times New Roman Cyr");
  // The table opens with its size in two bytes, which counts those two as well. Only the low byte
  // is filled in, so the fonts together must stay below 254 bytes.
  const std::string fonts = std::string(1, static_cast<char>(fonts_body.size() + 2)) + '\0' + fonts_body;
  // Two runs: bytes 512-515 in font 1 (a size sprm, then sprmCFtc), 515-518 with no font of their own.
  std::string page(512, '\0');
  put_u32(page, 0, 512);
  put_u32(page, 4, 515);
  put_u32(page, 8, 518);
  // After three positions of four bytes comes one byte for each run, holding half the offset of
  // its properties: 0x80 stands for 0x100. Zero means the run has none.
  page[12] = static_cast<char>(0x100 / 2);
  page[13] = 0;
  // Six bytes follow the length: 63 with operand 0x0018, then 5d with operand 1, the font's index.
  // The reader has to know the size of the first operand to find the second sprm.
  page.replace(0x100, 7, std::string("\x06\x63\x18\x00\x5d\x01\x00", 7));
  page[511] = 2;
  const std::string text = std::string("\xcc\xe8\xf0\xcc\xe8\xf0", 6);  // "Мир" twice in code page 1251
  auto stories = read_doc_stories(word6_stream(0x0409, text, fonts, page));
  ASSERT_TRUE(stories) << stories.error().message();
  EXPECT_EQ(stories->chars, U"\u041c\u0438\u0440\u00cc\u00e8\u00f0");
}

TEST(Word6Container, BytesEightyToNinetyFiveAreTheCodePagesOwn) {
  // Word 6/95 has no fixed table over 0x80-0x9F: each code page gives those
  // bytes its own letters (Word 97's cp1252 quotes would read "Œląsk").
  const std::string cyrillic_body = word6_font(204, "Arial Cyr");
  const std::string cyrillic_fonts = std::string(1, static_cast<char>(cyrillic_body.size() + 2)) + '\0' + cyrillic_body;
  struct Row {
    const char* what;
    std::uint16_t lid;
    std::string fonts;  // with them, one run over the text in the default font, font 0
    std::string bytes;
    std::u32string chars;
  };
  // Byte 0x8C tells the rules apart: U+015A by cp1250, U+040A by cp1251, and U+0152 had Word 97's
  // mapping been applied. The two rows under language 0x1A show 0x8A going to Cyrillic or Latin by
  // the full number.
  const Row rows[] = {
      {"Polish, cp1250 by the language", 0x0415, {}, "\x8cl\xb9sk, \x9fle, \x9cnieg", U"\u015al\u0105sk, \u017ale, \u015bnieg"},
      {"Czech, cp1250", 0x0405, {}, "\x8a\x8d\x8e\x9a\x9d\x9e", U"\u0160\u0164\u017d\u0161\u0165\u017e"},
      {"Serbian Cyrillic, cp1251 by the language", 0x0C1A, {}, "\x8a\xf3\xe1\xe0\xe2 \x9f\xe5\xec", U"\u0409\u0443\u0431\u0430\u0432 \u045f\u0435\u043c"},
      {"Croatian, cp1250 (a Latin script under the same language number)", 0x041A, {}, "\x8a\xe8\xe6\x9e", U"\u0160\u010d\u0107\u017e"},
      {"Cyrillic by the font's character set", 0x0409, cyrillic_fonts, "\x80\x8c\x9a\x9f", U"\u0402\u040a\u0459\u045f"},
      {"Greek, cp1253 (its quotes there are cp1252's)", 0x0408, {}, "\x84\xc1\x93\x85\xa2", U"\u201e\u0391\u201c\u2026\u0386"},
      {"Turkish, cp1254", 0x041F, {}, "\x93\xdei\xfeli\x94 \x9f", U"\u201c\u015ei\u015fli\u201d \u0178"},
  };
  for (const Row& row : rows) {
    // Left empty when the row has no fonts, so that word6_stream writes no bin table and the
    // language alone decides.
    std::string page;
    if (!row.fonts.empty()) {
      page.assign(512, '\0');
      put_u32(page, 0, 512);
      put_u32(page, 4, 512 + static_cast<std::uint32_t>(row.bytes.size()));
      page[511] = 1;
    }
    auto stories = read_doc_stories(word6_stream(row.lid, row.bytes, row.fonts, page));
    ASSERT_TRUE(stories) << row.what << ": " << stories.error().message();
    EXPECT_EQ(stories->chars, row.chars) << row.what;
  }
}

TEST(Word97Container, AnEightBitRunDecodesInItsFontsCharacterSet) {
  // One compressed piece, "Мир" in code page 1251 under an English header; the
  // run's font (sprmCRgFtc0) is the font table's second, whose character set is 204.
  const std::string text = std::string("\xcc\xe8\xf0", 3);
  const std::string clx = pcdt({0, 3}, {(piece_text_at * 2) | compressed});
  // Page numbers take four bytes here, against two in Word 6.
  const std::string bins = le32(piece_text_at) + le32(piece_text_at + 3) + le32(3);  // the run's page is page 3
  const std::string fonts = std::string("\x02\x00\x00\x00", 4) + word6_font(0, "Arial") + word6_font(204, "Arial Cyr");
  std::string page(512, '\0');
  put_u32(page, 0, piece_text_at);
  put_u32(page, 4, piece_text_at + 3);
  page[8] = static_cast<char>(0x100 / 2);
  // Four bytes follow the length: sprm 0x4A4F, low byte first, and operand 1, the second font
  // counted from zero.
  page.replace(0x100, 5, std::string("\x04\x4f\x4a\x01\x00", 5));
  page[511] = 1;
  const std::string table = clx + bins + fonts;
  // The font bytes are in the table stream either way; only the header's pointer to them is
  // switched, so the two documents differ in nothing else.
  auto document = [&](bool with_fonts) {
    Fib fib;
    fib.ccp_text = 3;
    fib.lcb_clx = static_cast<std::uint32_t>(clx.size());
    std::string word = word_stream(fib, text);
    // Pads the stream so that the page appended next starts at 3 * 512 = 1536, as the bin table
    // says.
    word.resize(1536, '\0');
    word += page;
    put_u16(word, 152, 34);
    // The header's pairs of offset and size start at 154, eight bytes each: pair 12 locates the
    // bin table and pair 15 the fonts. The count of 34 written before them takes in both.
    put_u32(word, 154 + 8 * 12, static_cast<std::uint32_t>(clx.size()));
    put_u32(word, 158 + 8 * 12, static_cast<std::uint32_t>(bins.size()));
    if (with_fonts) {
      put_u32(word, 154 + 8 * 15, static_cast<std::uint32_t>(clx.size() + bins.size()));
      put_u32(word, 158 + 8 * 15, static_cast<std::uint32_t>(fonts.size()));
    }
    return compound_file({{"WordDocument", word}, {"1Table", table}}).bytes;
  };
  auto stories = read_doc_stories(document(true));
  ASSERT_TRUE(stories) << stories.error().message();
  EXPECT_EQ(stories->chars, U"\u041c\u0438\u0440");
  // Without the font table the header's code page decides.
  auto latin = read_doc_stories(document(false));
  ASSERT_TRUE(latin) << latin.error().message();
  EXPECT_EQ(latin->chars, U"\u00cc\u00e8\u00f0");
}

}  // namespace
}  // namespace nilvo
