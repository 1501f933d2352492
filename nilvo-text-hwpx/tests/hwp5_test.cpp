#include "nilvo-text-hwpx/src/hwp5/hwp5.hpp"
#include "nilvo-archive/tests/compound_files.hpp"
#include "nilvo-archive/tests/fixtures.hpp"
#include "nilvo-text/tests/draft_lines.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <initializer_list>
#include <string>
#include <vector>

// No tool writes HWP 5 files: record streams are built byte by byte after the
// published format, raw-deflated by zlib and put in compound files by the
// archive tests' writer.

namespace nilvo {
namespace {

using testing::compound_file;

std::string u16(std::initializer_list<std::uint16_t> units) {
  std::string out;
  for (const std::uint16_t unit : units) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}
std::string u32(std::uint32_t v) { return u16({static_cast<std::uint16_t>(v & 0xFFFF), static_cast<std::uint16_t>(v >> 16)}); }
// ASCII text as 16-bit units.
std::string wide(std::string_view text) {
  std::string out;
  for (const char c : text) out += u16({static_cast<std::uint16_t>(static_cast<unsigned char>(c))});
  return out;
}
std::string wchar_string(std::string_view text) { return u16({static_cast<std::uint16_t>(text.size())}) + wide(text); }

std::string record(std::uint16_t tag, std::uint16_t level, std::string_view data) {
  const std::uint32_t size = data.size() >= 4095 ? 4095 : static_cast<std::uint32_t>(data.size());
  std::string out = u32(tag | (static_cast<std::uint32_t>(level) << 10) | (size << 20));
  if (size == 4095) out += u32(static_cast<std::uint32_t>(data.size()));
  return out + std::string(data);
}

// A paragraph header of this style, and its text record (with a paragraph end).
std::string para(std::uint16_t level, std::string_view text, std::uint16_t style = 0) {
  return record(hwptag_para_header, level, std::string(8, '\0') + u16({style})) +
         (text.empty() ? std::string() : record(hwptag_para_text, level + 1, wide(text) + u16({13})));
}
std::string control(std::uint16_t level, std::string_view id, std::string_view rest = "") {
  return record(hwptag_ctrl_header, level, std::string{id[3], id[2], id[1], id[0]} + std::string(rest));
}
// A table cell's list header: its row, span and header bit.
std::string cell(std::uint16_t level, std::uint16_t row, std::uint16_t span, bool header = false) {
  std::string data(12, '\0');
  data[2] = header ? '\x80' : '\0';
  data.replace(8, 2, u16({row}));
  data.replace(10, 2, u16({span}));
  return record(hwptag_list_header, level, data);
}
const std::string kField = u16({3, 0, 0, 0, 0, 0, 0, 3});
const std::string kFieldEnd = u16({4, 0, 0, 0, 0, 0, 0, 4});

// ---------------------------------------------------------------- records and text

TEST(Hwp5Records, SplitAndDecode) {
  // Records view the bytes they were split from.
  const std::string one_bytes = std::string("\x42\x00\x40\x00", 4) + "abcd";
  auto one = split_records(one_bytes);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].tag, 66);
  EXPECT_EQ(one[0].level, 0);
  EXPECT_EQ(one[0].data, "abcd");
  // The long size says 5000; the 100 bytes there are kept.
  const std::string long_bytes = u32(67 | (4095u << 20)) + u32(5000) + std::string(100, 'x');
  auto long_one = split_records(long_bytes);
  ASSERT_EQ(long_one.size(), 1u);
  EXPECT_EQ(long_one[0].data.size(), 100u);
  EXPECT_TRUE(split_records(u32(67 | (4095u << 20)) + "ab").empty());
  const std::string ended_bytes = record(66, 1, "ab") + u32(0) + record(67, 2, "cd");
  auto ended = split_records(ended_bytes);
  // Each record knows its extent: the later records of greater level.
  const std::string tree_bytes = record(66, 0, "") + record(67, 1, "") + record(71, 1, "") + record(66, 2, "") +
                                 record(67, 3, "") + record(66, 0, "") + record(71, 3, "");
  std::vector<std::uint32_t> extents;
  for (const HwpRecord& r : split_records(tree_bytes)) extents.push_back(r.descendants);
  EXPECT_EQ(extents, (std::vector<std::uint32_t>{4, 0, 2, 1, 0, 1, 0}));
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[1].tag, 0);
  EXPECT_TRUE(ended[1].data.empty());
  EXPECT_EQ(ended[0].level, 1);

  struct Case {
    std::string name;
    std::string data;
    std::string text;
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> ranges;
  } cases[] = {
      {"a tab code skips its parameters", u16({0x41, 9, 1, 2, 3, 4, 5, 6, 9, 0x42, 13}), "A\tB", {}},
      {"a field around x", kField + u16({0x78}) + kFieldEnd, "x", {{0, 1}}},
      {"an end with none open", kFieldEnd + u16({0x61}), "a", {}},
      {"of two open fields the later closes", kField + u16({0x61}) + kField + u16({0x62}) + kFieldEnd,
       "ab", {{0, std::nullopt}, {1, 2}}},
      {"a surrogate pair", u16({0xD83D, 0xDE00}), "\U0001F600", {}},
      {"a lone surrogate", u16({0xD83D, 0x41}), "\uFFFDA", {}},
      {"breaks, hyphen and spaces", u16({0x61, 10, 24, 30, 31, 0x62}) + "\x01", "a -\u00A0 b", {}},
      {"an eight-unit code past the end", u16({0x61, 11, 0}), "a", {}},
  };
  for (const Case& c : cases) {
    std::string text;
    std::vector<HwpFieldRange> ranges;
    decode_para_text(c.data, text, ranges);
    EXPECT_EQ(text, c.text) << c.name;
    std::vector<std::pair<std::size_t, std::optional<std::size_t>>> got;
    for (const HwpFieldRange& range : ranges) got.emplace_back(range.start, range.end);
    EXPECT_EQ(got, c.ranges) << c.name;
  }
  EXPECT_EQ(read_wchar_string(std::string(10, '\0'), 9), std::nullopt);
  EXPECT_EQ(read_wchar_string(std::string(10, '\0'), 4), "");
  EXPECT_EQ(read_wchar_string("xx" + wchar_string("abc"), 2), "abc");
  EXPECT_EQ(read_wchar_string(u16({5}) + wide("ab"), 0), std::nullopt);
}

// ---------------------------------------------------------------- the walker

std::vector<std::string> walked(const std::vector<std::string>& sections, const HwpParagraphStyles& styles = {}) {
  std::vector<HwpNote> notes;
  Hwp5Walk walk{styles, notes};
  const HwpNumberingStarts starts;
  DraftConverter converter(starts);
  for (const std::string& bytes : sections) {
    for (HwpParagraph& paragraph : walk_record_list(split_records(bytes), walk))
      convert_paragraph(converter, std::move(paragraph));
  }
  close_all_lists(converter);
  emit_notes(converter, std::move(notes));
  return draft_lines(converter.blocks);
}

std::string hyperlink(std::uint16_t level, std::string_view command) {
  return control(level, "%hlk", std::string(5, '\0') + wchar_string(command));
}

TEST(Hwp5Walker, ParagraphsToTheDraft) {
  const std::string two_words = record(hwptag_para_text, 1, wide("see ") + kField + wide("two words") + kFieldEnd +
                                                                 wide(" here ") + kField + wide("x") + kFieldEnd);
  const std::string header_row = cell(2, 0, 1, true) + para(2, "h1") + cell(2, 0, 1, true) + para(2, "h2");
  struct Case {
    std::string name;
    std::vector<std::string> sections;
    std::vector<std::string> draft;
  } cases[] = {
      {"footnotes after the text, numbered on into the next section",
       {para(0, "Text  ") + control(1, "fn  ") + para(2, "first") + control(1, "fn  ") + para(2, "second"),
        para(0, "More") + control(1, "en  ") + para(2, "end")},
       {"Paragraph \"Text\"", "Callout footnote \"n1\"", "Callout footnote \"n2\"", "Paragraph \"More\"",
        "Callout endnote \"n3\"", "Open note footnote \"n1\"", "Paragraph \"first\"", "Close -",
        "Open note footnote \"n2\"", "Paragraph \"second\"", "Close -", "Open note endnote \"n3\"",
        "Paragraph \"end\"", "Close -"}},
      {"hyperlinks take their field ranges in order",
       {record(hwptag_para_header, 0, std::string(10, '\0')) + two_words + hyperlink(1, "http://x.org/a;1;0;0;") +
        hyperlink(1, " #mark ;x")},
       {"Paragraph \"see two words here x\"", "Ref external \"http://x.org/a\" \"two words\"",
        "Ref internal \"#mark\" \"x\""}},
      {"a click-here field and an empty command each take a range",
       {record(hwptag_para_header, 0, std::string(10, '\0')) + two_words + control(1, "%clk") + hyperlink(1, "") +
        hyperlink(1, "http://y")},
       {"Paragraph \"see two words here x\"", "Ref external \"http://y\" -"}},
      {"a click-here field before a hyperlink",
       {record(hwptag_para_header, 0, std::string(10, '\0')) + two_words + control(1, "%clk") +
        hyperlink(1, "http://y")},
       {"Paragraph \"see two words here x\"", "Ref external \"http://y\" \"x\""}},
      {"a bookmark from its child record",
       {para(0, "a") + control(1, "bokm") + record(0x10, 2, std::string(6, '\0') + u16({1, 3}) + wide("bkm"))},
       {"Paragraph \"a\"", "Anchor \"bkm\""}},
      {"a 2x2 table with a header row",
       {para(0, "anchor") + control(1, "tbl ") + record(77, 2, "tbl") + header_row + cell(2, 1, 1) + para(2, "a") +
        cell(2, 1, 1) + para(2, "b")},
       {"Paragraph \"anchor\"", "Table - [ \"h1\" \"h2\" ] | \"a\" \"b\""}},
      {"one flagged header cell is no header",
       {para(0, "") + control(1, "tbl ") + cell(2, 0, 1, true) + para(2, "h1") + cell(2, 0, 1) + para(2, "h2") +
        cell(2, 1, 1) + para(2, "a")},
       {"Table - [ ] | \"h1\" \"h2\" | \"a\""}},
      {"spans, row padding, empty cells, nested tables",
       {para(0, "") + control(1, "tbl ") + cell(2, 3, 3) + para(2, "wide") + control(3, "tbl ") + cell(4, 0, 1) +
        para(4, "inner") + cell(2, 3, 0) + para(2, "  "),
        para(0, "") + control(1, "tbl ") + cell(2, 0, 1), para(0, "") + control(1, "tbl ") + para(2, "no cell")},
       // An empty row travels as one empty cell.
       {"Table - [ ] | \"\" | \"\" | \"\" | \"wide\" \"\" \"\" \"\"", "Table - [ ] | \"\""}},
      {"headers, footers and drawings add nothing",
       {para(0, "body") + control(1, "head") + para(2, "header text") + control(1, "foot") + para(2, "footer") +
        control(1, "gso ") + para(2, "drawn")},
       {"Paragraph \"body\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(walked(c.sections), c.draft) << c.name;
}

TEST(Hwp5Walker, StylesAndAnchorOffsets) {
  const HwpParagraphStyles styles{{"1", ParaHeading{0, 0, hwp_heading_outline}},
                                  {"2", ParaHeading{4, 1, hwp_heading_bullet}}};
  EXPECT_EQ(walked({para(0, "Head", 1) + para(0, "item", 2) + para(0, "plain", 9)}, styles),
            (std::vector<std::string>{"Heading 1 \"Head\"", "Open ul", "Open li", "Open ul", "Open li", "Text \"item\"",
                                      "Close -", "Close -", "Close -", "Close -", "Paragraph \"plain\""}));
  std::vector<HwpNote> notes;
  const HwpParagraphStyles none;
  Hwp5Walk walk{none, notes};
  const std::string bytes = para(0, "ab  ") + control(1, "fn  ") + para(2, "n") + para(0, "next");
  const auto records = split_records(bytes);
  auto [paragraphs, next] = walk_paragraph(records, 0, walk);
  EXPECT_EQ(next, 5u);
  ASSERT_EQ(paragraphs.front().inlines.size(), 1u);
  EXPECT_EQ(std::get<hwp_inline::NoteAnchor>(paragraphs.front().inlines.front()).offset, 2u);
  EXPECT_EQ(paragraphs.front().heading, hwp_unknown_heading);
}

TEST(Hwp5Walker, HostileTablesAndNestingAreBounded) {
  const auto wide_table = walked({para(0, "") + control(1, "tbl ") + cell(2, 0, 65535) + para(2, "a")});
  ASSERT_EQ(wide_table.size(), 1u);
  std::string expected = "Table - [ ] | \"a\"";
  for (std::uint32_t i = 1; i < hwp5_span_bound; ++i) expected += " \"\"";
  EXPECT_EQ(wide_table[0], expected);
  // A far row number pads at most the bound's empty rows at once.
  const auto far = walked({para(0, "") + control(1, "tbl ") + cell(2, 60000, 1) + para(2, "a")});
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(std::count(far[0].begin(), far[0].end(), '|'), static_cast<long>(hwp5_span_bound));
  // Notes nested a thousand deep: the walk stops at the bound.
  std::string nested;
  for (std::uint16_t level = 0; level < 1000; level += 2) nested += para(level, "x") + control(level + 1, "fn  ");
  std::vector<HwpNote> notes;
  const HwpParagraphStyles none;
  Hwp5Walk walk{none, notes};
  const auto records = split_records(nested);
  walk_paragraph(records, 0, walk);
  EXPECT_EQ(walk.depth, 0u);
  EXPECT_EQ(notes.size(), 500u);
}

// ---------------------------------------------------------------- the container

std::string file_header(std::uint8_t properties, std::size_t size = 256) {
  std::string header = "HWP Document File";
  header.resize(size, '\0');
  if (size > 36) header[36] = static_cast<char>(properties);
  return header;
}

// A summary property set of (identifier, type, payload) entries.
std::string summary(const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>& properties,
                    std::uint32_t announced = 0) {
  std::string stream(48, '\0');
  stream.replace(44, 4, u32(48));
  std::string table, values;
  const std::uint32_t base = 8 + 8 * static_cast<std::uint32_t>(properties.size());
  for (const auto& [id, type, payload] : properties) {
    table += u32(id) + u32(base + static_cast<std::uint32_t>(values.size()));
    const std::uint32_t n = type == 31 ? static_cast<std::uint32_t>(payload.size() / 2) : static_cast<std::uint32_t>(payload.size());
    values += u32(type) + u32(n) + payload;
  }
  stream += u32(0) + u32(announced ? announced : static_cast<std::uint32_t>(properties.size())) + table + values;
  return stream;
}

std::string hwp_file(std::vector<std::pair<std::string, std::string>> streams, std::uint8_t properties = 0) {
  streams.insert(streams.begin(), {"FileHeader", file_header(properties)});
  return compound_file(streams).bytes;
}

// A distribution document's ViewText stream, encrypted as the format documents
// it: the 256-byte record (its seed first, the rest masked by the C runtime's
// rand() sequence from that seed) hides the key at 4 + (seed & 15); the records
// after it are AES-128-ECB, zero-padded to whole blocks.
std::string view_text(std::uint32_t seed, const std::string& records) {
  std::string plain(256, '\0');
  for (std::size_t at = 0; at < plain.size(); ++at) plain[at] = static_cast<char>(at * 7 + 3);
  std::uint32_t state = seed;
  auto next = [&state]() -> std::uint32_t {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  std::string stored = plain;
  for (std::size_t at = 0; at < stored.size();) {
    const auto value = static_cast<unsigned char>(next() & 0xFF);
    const std::uint32_t count = (next() & 0x0F) + 1;
    for (std::uint32_t i = 0; i < count && at < stored.size(); ++i, ++at)
      stored[at] = static_cast<char>(static_cast<unsigned char>(stored[at]) ^ value);
  }
  for (int i = 0; i < 4; ++i) stored[i] = static_cast<char>((seed >> (8 * i)) & 0xFF);
  const std::string key = plain.substr(4 + (seed & 0x0F), 16);
  std::string padded = records;
  padded.resize((padded.size() + 15) / 16 * 16, '\0');
  std::string encrypted(padded.size() + 16, '\0');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0, last = 0;
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(encrypted.data()), &written,
                    reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size()));
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(encrypted.data()) + written, &last);
  EVP_CIPHER_CTX_free(context);
  encrypted.resize(static_cast<std::size_t>(written + last));
  std::string header(4, '\0');
  const std::uint32_t word = 28u | (256u << 20);
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
  return header + stored + encrypted;
}

std::vector<std::string> model_paragraphs(const std::string& bytes) {
  auto content = read_hwp5(bytes);
  if (!content) return {"error: " + content.error().message()};
  std::vector<std::string> texts;
  for (const HwpParagraph& paragraph : content->paragraphs) texts.push_back(paragraph.text);
  return texts;
}

TEST(Hwp5Container, RefusalsAndSections) {
  const std::string body = para(0, "one");
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> paragraphs;
  } cases[] = {
      {"not a compound file", "plain text", {"error: not a compound file: "}},
      {"no file header", compound_file({{"DocInfo", ""}}).bytes, {"error: no FileHeader stream"}},
      {"a short header", compound_file({{"FileHeader", "HWP Document"}}).bytes,
       {"error: FileHeader carries no HWP signature"}},
      {"a wrong header", compound_file({{"FileHeader", "HWP Document Filx" + std::string(30, '\0')}}).bytes,
       {"error: FileHeader carries no HWP signature"}},
      {"protected before anything else",
       compound_file({{"FileHeader", file_header(3)}, {"BodyText/Section0", "garbage"}}).bytes,
       {"error: the document is encrypted (a password is needed)"}},
      {"a short header is unprotected and stored",
       compound_file({{"FileHeader", file_header(3, 39)}, {"BodyText/Section0", body}}).bytes, {"one"}},
      {"sections by number, odd names left out",
       hwp_file({{"BodyText/Section10", para(0, "ten")}, {"BodyText/Section2", para(0, "two")},
                 {"BodyText/Section1", para(0, "one")}, {"BodyText/SectionX", para(0, "x")},
                 {"BodyText/Section", para(0, "none")}, {"BodyText/Section+3", para(0, "three")},
                 {"BodyText/Section-4", para(0, "minus")}, {"Other/Section5", para(0, "other")}}),
       {"one", "two", "three", "ten"}},
      {"a compressed document with a stored section", hwp_file({{"BodyText/Section0", body}}, 1), {"one"}},
      {"a compressed section", hwp_file({{"BodyText/Section0", archive_tests::raw_deflate(body + para(0, "two"))}}, 1),
       {"one", "two"}},
  };
  for (const Case& c : cases) {
    auto got = model_paragraphs(c.bytes);
    if (c.paragraphs.size() == 1 && c.paragraphs[0].starts_with("error: not a compound")) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_TRUE(got[0].starts_with(c.paragraphs[0])) << got[0];
      continue;
    }
    EXPECT_EQ(got, c.paragraphs) << c.name;
  }
  EXPECT_FALSE(is_hwp5("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
  EXPECT_TRUE(is_hwp5(compound_file({{"FileHeader", file_header(3)}}).bytes));
  EXPECT_FALSE(is_hwp5(compound_file({{"FileHeader", "HWP"}}).bytes));
  EXPECT_FALSE(is_hwp5(archive_tests::zip_bytes({{"a", "b"}})));
}

TEST(Hwp5Container, DistributionDocumentsReadTheirViewText) {
  const std::string notice = para(0, "\ubc30\ud3ec\uc6a9 \ubb38\uc11c");
  const std::string text = para(0, "Shown text.") + para(0, "Second.");
  // Compressed and stored sections, two seeds (two key places); the cover notice in BodyText is not read.
  EXPECT_EQ(model_paragraphs(hwp_file({{"BodyText/Section0", archive_tests::raw_deflate(notice)},
                                       {"ViewText/Section0", view_text(0x12345678, archive_tests::raw_deflate(text))},
                                       {"ViewText/Section1", view_text(0xCAFEF00D, archive_tests::raw_deflate(para(0, "Two.")))}},
                                      5)),
            (std::vector<std::string>{"Shown text.", "Second.", "Two."}));
  EXPECT_EQ(model_paragraphs(hwp_file({{"ViewText/Section0", view_text(7, text)}}, 4)),
            (std::vector<std::string>{"Shown text.", "Second."}));
  // What does not decrypt to a section is refused, never shown as noise or as the notice.
  const std::string refused = "error: a distribution document (read-only) whose text could not be decrypted";
  std::string wrong_key = view_text(9, text);
  wrong_key[4 + 4 + 9] = static_cast<char>(wrong_key[4 + 4 + 9] ^ 1);  // one byte of the hidden key
  const std::pair<std::string, std::string> cases[] = {
      {"a changed key", hwp_file({{"ViewText/Section0", wrong_key}}, 4)},
      {"no ViewText", hwp_file({{"BodyText/Section0", notice}}, 4)},
      {"a short stream", hwp_file({{"ViewText/Section0", view_text(9, text).substr(0, 200)}}, 4)},
      {"another first record", hwp_file({{"ViewText/Section0", text}}, 4)},
  };
  for (const auto& [what, bytes] : cases) EXPECT_EQ(model_paragraphs(bytes), (std::vector<std::string>{refused})) << what;
}

TEST(Hwp5Container, InflationKeepsWhatItCan) {
  const std::string data = std::string(1000, 'a') + "tail";
  const std::string deflated = archive_tests::raw_deflate(data);
  EXPECT_EQ(inflate_if_compressed(deflated, true), data);
  EXPECT_EQ(inflate_if_compressed(deflated, false), deflated);
  EXPECT_EQ(inflate_if_compressed("not deflate \xff\xff", true), "not deflate \xff\xff");
  // Cut short: the output produced before the cut.
  const std::string cut = inflate_if_compressed(deflated.substr(0, deflated.size() - 3), true);
  EXPECT_FALSE(cut.empty());
  EXPECT_TRUE(data.starts_with(cut));
  // A stream inflating past the bound keeps the bound's worth.
  const std::string huge = archive_tests::raw_deflate(std::string(hwp5_inflate_bound + (1 << 20), '\0'));
  EXPECT_EQ(inflate_if_compressed(huge, true).size(), hwp5_inflate_bound);
}

// Four header bytes make a record: a small stream could otherwise inflate to
// tens of millions of record views.
TEST(Hwp5Container, AStreamOfTooManyRecordsFailsTheReading) {
  const std::string one = u32(hwptag_para_text);
  std::string bound = one;
  while (bound.size() < hwp5_record_bound * one.size()) bound += bound;  // the bound is a power of two
  const std::string past = bound + one + one + one;
  EXPECT_EQ(split_records(bound).size(), hwp5_record_bound);
  EXPECT_EQ(split_records(past).size(), hwp5_record_bound + 1) << "splitting stops one past the bound";

  const std::string deflated_past = archive_tests::raw_deflate(past);
  EXPECT_EQ(model_paragraphs(hwp_file({{"BodyText/Section0", para(0, "one")}, {"BodyText/Section1", deflated_past}}, 1)),
            std::vector<std::string>{"error: BodyText/Section1 holds more than 4194304 records"});
  EXPECT_EQ(model_paragraphs(hwp_file({{"DocInfo", deflated_past}, {"BodyText/Section0", para(0, "one")}}, 1)),
            std::vector<std::string>{"error: DocInfo holds more than 4194304 records"});
}

TEST(Hwp5Container, DocumentInformationAndSummary) {
  const std::string info = record(hwptag_numbering, 0, "n") + record(hwptag_numbering, 0, "n") +
                           record(hwptag_numbering, 1, "n") + record(hwptag_para_shape, 0, u32(1u << 23 | 2u << 25)) +
                           record(hwptag_para_shape, 0, std::string(30, '\0') + u16({7}) +
                                                            std::string(2, '\0')) +
                           record(hwptag_para_shape, 0, "ab");
  const std::string title = wide("  Report ") + u16({0}) + wide("rest");
  const std::string stream = summary({{2, 31, title},
                                      {4, 30, std::string("Kim\0more", 8)},
                                      {5, 30, "a, b"},
                                      {9, 31, wide("other")},
                                      {6, 7, "typed"},
                                      {3, 31, wide("   ")}});
  auto content = read_hwp5(hwp_file({{"DocInfo", info}, {"\x05HwpSummaryInformation", stream}}));
  ASSERT_TRUE(content.has_value()) << content.error().message();
  EXPECT_EQ(content->numbering_starts, (HwpNumberingStarts{{1, 1}, {2, 1}, {3, 1}}));
  ASSERT_EQ(content->paragraph_styles.size(), 3u);
  EXPECT_EQ(content->paragraph_styles.at("0"), (ParaHeading{0, 2, hwp_heading_outline}));
  EXPECT_EQ(content->paragraph_styles.at("1"), (ParaHeading{7, 0, hwp_heading_none}));
  EXPECT_EQ(content->paragraph_styles.at("2"), (ParaHeading{0, 0, hwp_heading_none}));
  EXPECT_EQ(content->metadata, (HwpMetadataPairs{{"title", "Report"}, {"creator", "Kim"}, {"keyword", "a, b"}}));
  // A thousand announced properties: the first 64 read.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> many;
  for (int i = 0; i < 70; ++i) many.emplace_back(2, 30, "t" + std::to_string(i));
  EXPECT_EQ(read_hwp_summary(summary(many, 1000)).size(), 64u);
  EXPECT_TRUE(read_hwp_summary(std::string(47, '\0')).empty());
}

TEST(Hwp5Text, TheWholeFileIntoTheModel) {
  const std::string section = para(0, "Body") + control(1, "fn  ") + para(2, "note");
  auto model = hwp_text(hwp_file({{"BodyText/Section0", archive_tests::raw_deflate(section)},
                                  {"\x05HwpSummaryInformation", summary({{2, 31, wide("T")}, {5, 31, wide("x;y,x")}})}},
                                 1));
  ASSERT_TRUE(model.has_value()) << model.error().message();
  EXPECT_EQ(model->metadata.title, "T");
  EXPECT_EQ(model->metadata.tags, (std::vector<std::string>{"x", "y"}));
  auto refused = hwp_text(archive_tests::zip_bytes({{"a", "b"}}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("not a compound file: "));
}

}  // namespace
}  // namespace nilvo
