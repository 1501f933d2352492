#include "nilvo-text-pdf/src/fonts/fonts.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace nilvo {
namespace {

std::map<std::string, std::string> sorted(const PdfToUnicodeMap& m) {
  const auto entries = m.entries();
  return {entries.begin(), entries.end()};
}

PdfFontDecoder map_decoder(PdfToUnicodeMap map) {
  PdfFontDecoder decoder;
  decoder.kind = PdfFontDecoderKind::cmap;
  decoder.code_width = map.code_width;
  decoder.map = std::make_shared<const PdfToUnicodeMap>(std::move(map));
  return decoder;
}

struct CmapCase {
  std::string text;
  std::size_t width;
  std::map<std::string, std::string> entries;
};

TEST(ToUnicodeMap, LinesAndTokens) {
  const std::string pair = "\xF0\x9D\x90\x80";  // U+1D400
  const std::string pair_next = "\xF0\x9D\x90\x81";
  const std::vector<CmapCase> cases = {
      {"1 beginbfchar\n<01> <0041>\nendbfchar", 1, {{"\x01", "A"}}},
      {"1 beginbfrange\r\n<0020> <0022> <0041>\r\nendbfrange",
       2,
       {{std::string("\x00\x20", 2), "A"}, {std::string("\x00\x21", 2), "B"}, {std::string("\x00\x22", 2), "C"}}},
      {"beginbfrange\n<20> <22> <0041>\nendbfrange", 1, {{"\x20", "A"}, {"\x21", "B"}, {"\x22", "C"}}},
      {"beginbfrange\n<0020> <0021> <D835DC00>\nendbfrange",
       2,
       {{std::string("\x00\x20", 2), pair}, {std::string("\x00\x21", 2), pair_next}}},
      // An array destination: one item a code (codes past its end unmapped); lo
      // and hi of different lengths, or lo above hi: nothing.
      {"beginbfrange\n<20> <23> [<0041> <0042> <00480069>]\n<20> <0021> <0041>\nendbfrange",
       1,
       {{"\x20", "A"}, {"\x21", "B"}, {"\x22", "Hi"}}},
      {"beginbfrange\n<0022> <0020> <0041>\nendbfrange", 2, {}},
      // Three-byte codes are not ranges.
      {"beginbfrange\n<000020> <000021> <0041>\nendbfrange", 1, {}},
      // Mappings are read in pairs and threes whatever the lines: two on one
      // line, carriage returns only, a whole map on one line.
      {"beginbfchar\n<01> <0041> <02> <0042>\nendbfchar", 1, {{"\x01", "A"}, {"\x02", "B"}}},
      {"beginbfchar\r<01> <0041>\r<02> <0042>\rendbfchar", 1, {{"\x01", "A"}, {"\x02", "B"}}},
      {"/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
       "2 beginbfchar <01> <0041> <02> <0042> endbfchar 1 beginbfrange <03> <04> [<0043> <0044>] endbfrange endcmap",
       1,
       {{"\x01", "A"}, {"\x02", "B"}, {"\x03", "C"}, {"\x04", "D"}}},
      // A destination that is a name fits no mapping; the pairs after it still read.
      {"beginbfchar\n<01> /A\n<02> <0042>\nendbfchar", 1, {{"\x02", "B"}}},
      // Token rules: a space pair skipped and a lone byte dropped; "+4" is 04.
      {"beginbfchar\n<00 41> <0041>\n<+4> <0042>\n<4> <0043>\nendbfchar",
       1,
       {{std::string("\x00", 1), "A"}, {"\x04", "B"}, {"", "C"}}},
      // A code in both kinds: the range's text; among one kind the later wins.
      {"beginbfchar\n<41> <0061>\n<42> <0062>\n<42> <0063>\nendbfchar\nbeginbfrange\n<41> <41> <005A>\nendbfrange",
       1,
       {{"A", "Z"}, {"B", "c"}}},
      {"beginbfrange\n<41> <43> <0061>\n<42> <42> <0058>\nendbfrange", 1, {{"A", "a"}, {"B", "X"}, {"C", "c"}}},
      // An unpaired surrogate gives U+FFFD; an odd last byte is dropped.
      {"beginbfchar\n<01> <D800>\n<02> <004100>\nendbfchar", 1, {{"\x01", "\xEF\xBF\xBD"}, {"\x02", "A"}}},
      // Ranges with long destinations bump the last byte, wrapping.
      {"beginbfrange\n<01> <02> <004100FF>\nendbfrange", 1, {{"\x01", "A\xC3\xBF"}, {"\x02", std::string("A\0", 2)}}},
      {"no sections here <01> <0041>", 1, {}},
      // The CID operators with a decimal code point (one writer's CJK maps);
      // a name or a value past the BMP maps nothing.
      {"2 begincidrange\n<4e2d> <4e2e> 20013\n<0041> <0041> /A\nendcidrange\n"
       "2 begincidchar\n<56fd> 22269\n<0042> 70000\nendcidchar",
       2,
       {{"\x4e\x2d", "\xE4\xB8\xAD"}, {"\x4e\x2e", "\xE4\xB8\xAE"}, {"\x56\xfd", "\xE5\x9B\xBD"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = parse_to_unicode_cmap(c.text);
    EXPECT_EQ(read.code_width, c.width);
    EXPECT_EQ(sorted(read), c.entries);
  }
}

TEST(ToUnicodeMap, DecodesByCodeWidth) {
  PdfFontDecoder decoder = map_decoder(parse_to_unicode_cmap("1 beginbfchar\n<01> <0041>\nendbfchar"));
  EXPECT_EQ(decode_pdf_string(decoder, "\x01\x02\x01"), "AA");
  // A simple font's codes its map leaves out read by its encoding.
  std::vector<std::string> texts(256);
  texts['B'] = "B";
  texts[1] = "not this";
  decoder.byte_texts = std::make_shared<const std::vector<std::string>>(std::move(texts));
  EXPECT_EQ(decode_pdf_string(decoder, "\x01" "B\x02"), "AB");

  decoder = map_decoder(parse_to_unicode_cmap("beginbfrange\n<0020> <0022> <0041>\nendbfrange"));
  EXPECT_EQ(decode_pdf_string(decoder, std::string("\x00\x20\x00\x22\x00", 5)), "AC");  // last chunk short

  EXPECT_EQ(decode_pdf_string({PdfFontDecoderKind::printable_ascii, 1, {}}, "Hi\x01\x7F~ \xE9"), "Hi~ ");
  EXPECT_EQ(decode_pdf_string({PdfFontDecoderKind::none, 1, {}}, "Hi"), std::nullopt);

  // A Unicode CMap's codes in each form; a code past Unicode is U+FFFD.
  PdfFontDecoder unicode;
  unicode.kind = PdfFontDecoderKind::unicode;
  EXPECT_EQ(decode_pdf_string(unicode, std::string("\x65\xe5\xd8\x3d\xde\x00", 6)), "\u65e5\U0001F600");
  unicode.form = PdfUnicodeForm::utf8;
  EXPECT_EQ(decode_pdf_string(unicode, "\xe6\x97\xa5\xff"), "\u65e5\uFFFD");
  unicode.form = PdfUnicodeForm::utf32be;
  EXPECT_EQ(decode_pdf_string(unicode, std::string("\0\0\x65\xe5\0\x11\0\0\0", 9)), "\u65e5\uFFFD");
}

// The literal reading: characters in order, then ranges in order, each
// write replacing the earlier one.
std::map<std::string, std::string> slow_ranges(const std::vector<std::array<std::uint32_t, 3>>& ranges) {
  std::map<std::string, std::string> out;
  for (const auto& [lo, hi, dst] : ranges)
    for (std::uint32_t c = lo; c <= hi; ++c) {
      const std::uint32_t n = (dst + c - lo) & 0xFFFF;
      std::string text;
      char32_t cp = n;
      if (n >= 0xD800 && n <= 0xDFFF) cp = 0xFFFD;
      std::u32string one(1, cp);
      out[std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)}] = to_utf8(one);
    }
  return out;
}

std::string hex4(std::uint32_t n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", n);
  return buf;
}

std::string range_map(const std::vector<std::array<std::uint32_t, 3>>& ranges) {
  std::string text = "beginbfrange\n";
  for (const auto& [lo, hi, dst] : ranges) text += "<" + hex4(lo) + "> <" + hex4(hi) + "> <" + hex4(dst) + ">\n";
  return text + "endbfrange\n";
}

std::vector<std::array<std::uint32_t, 3>> overlapping(std::size_t count, std::uint32_t space, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::array<std::uint32_t, 3>> ranges;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t a = random() % space;
    std::uint32_t b = random() % space;
    if (a > b) std::swap(a, b);
    ranges.push_back({a, b, static_cast<std::uint32_t>(random() % 0x10000)});
  }
  return ranges;
}

TEST(ToUnicodeMap, OverlappingRangesAsTheLiteralOrder) {
  const auto small = overlapping(300, 700, 7);
  EXPECT_EQ(sorted(parse_to_unicode_cmap(range_map(small))), slow_ranges(small));

  // 30,000 ranges over the whole two-byte space would ask for about 650 million
  // writes in the literal order; the map stops at the codes that exist.
  const auto large = overlapping(30'000, 0x10000, 11);
  const auto read = parse_to_unicode_cmap(range_map(large));
  EXPECT_EQ(read.code_width, 2u);
  const auto entries = read.entries();
  EXPECT_GT(entries.size(), 60'000u);
  EXPECT_LE(entries.size(), 65'792u);
  // Kept as ranges: at most two pieces a statement.
  EXPECT_LE(read.ranges.size(), 2 * large.size());
}

TEST(PredefinedCmap, CodesSplitByTheCodeSpaceAndLookedUpThroughTheBase) {
  EXPECT_EQ(pdf_predefined_cmap("Identity-H"), nullptr);
  EXPECT_EQ(pdf_predefined_cmap("90ms-RKSJ"), nullptr);
  const PdfPredefinedCmap* h = pdf_predefined_cmap("90ms-RKSJ-H");
  const PdfPredefinedCmap* v = pdf_predefined_cmap("90ms-RKSJ-V");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(h->ordering, "Japan1");
  // Code spaces <00>-<80>, <8140>-<9FFC>, <A0>-<DF>, <E040>-<FCFC>: a lead
  // byte with a good second byte is two; ASCII and halfwidth katakana one; a
  // lead byte with a second byte outside its range is two all the same (the
  // shortest range its first byte starts), at the end of the string one; a
  // byte no range starts one.
  const std::vector<std::pair<std::string, std::size_t>> lengths = {
      {"\x82\xa0", 2}, {"A\x82", 1}, {"\xb1", 1}, {"\x81\x20", 2}, {"\x82", 1}, {"\xfd\x40", 1}, {"\xe0\x40x", 2}};
  for (const auto& [bytes, length] : lengths) EXPECT_EQ(pdf_cmap_code_length(*h, bytes), length) << bytes;
  // <20>-<7d> from 231, <829f>-<82f1> from 842; the vertical CMap maps <829f>
  // to its own form (7918) and leaves <82a0> and ASCII to its base.
  EXPECT_EQ(pdf_cmap_cid(*h, "A"), 231U + 0x21);
  EXPECT_EQ(pdf_cmap_cid(*h, "\x82\x9f"), 842U);
  EXPECT_EQ(pdf_cmap_cid(*h, "\x82\xa0"), 843U);
  EXPECT_EQ(pdf_cmap_cid(*v, "\x82\x9f"), 7918U);
  EXPECT_EQ(pdf_cmap_cid(*v, "\x82\xa0"), 843U);
  EXPECT_EQ(pdf_cmap_cid(*v, "A"), 231U + 0x21);
  // Unmapped, too long, empty: no CID.
  EXPECT_EQ(pdf_cmap_cid(*h, "\x81\x20"), 0U);
  EXPECT_EQ(pdf_cmap_cid(*h, std::string("\x82\x9f\x00\x00\x00", 5)), 0U);
  EXPECT_EQ(pdf_cmap_cid(*h, ""), 0U);
  // Every CMap's base is another of the table, and every ordering a collection.
  for (std::size_t i = 0; i < pdf_predefined_cmap_count; ++i) {
    const PdfPredefinedCmap& cmap = pdf_predefined_cmaps[i];
    EXPECT_NE(pdf_cid_collection(cmap.ordering), nullptr) << cmap.name;
    EXPECT_LT(cmap.base, static_cast<int>(pdf_predefined_cmap_count)) << cmap.name;
    EXPECT_GT(cmap.space_count, 0U) << cmap.name;
    if (i > 0) EXPECT_LT(pdf_predefined_cmaps[i - 1].name, cmap.name);
  }
}

// Every code a CMap file of poppler-data maps (its base's first, then its own
// lines in order, a later one over an earlier), by bytes, to its CID.
std::map<std::string, std::uint32_t> codes_of_file(const std::string& folder, const std::string& name) {
  std::ifstream in(folder + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> tokens;
  for (std::string token; text >> token;) tokens.push_back(token);
  const auto bytes = [](const std::string& token) {
    std::string out;
    for (std::size_t i = 1; i + 2 < token.size() + 1 && token[i] != '>'; i += 2)
      out += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
    return out;
  };
  std::map<std::string, std::uint32_t> codes;
  std::string section;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "usecmap" && i > 0) {
      codes = codes_of_file(folder, tokens[i - 1].substr(1));
    } else if (t == "begincidrange" || t == "begincidchar") {
      section = t;
    } else if (t == "endcidrange" || t == "endcidchar") {
      section.clear();
    } else if (section == "begincidrange" && i + 2 < tokens.size() && t.starts_with("<")) {
      std::string code = bytes(t);
      const std::string hi = bytes(tokens[i + 1]);
      std::uint32_t cid = static_cast<std::uint32_t>(std::stoul(tokens[i + 2]));
      for (; code.back() != hi.back(); ++cid, ++code.back()) codes[code] = cid;
      codes[code] = cid;
      i += 2;
    } else if (section == "begincidchar" && i + 1 < tokens.size() && t.starts_with("<")) {
      codes[bytes(t)] = static_cast<std::uint32_t>(std::stoul(tokens[i + 1]));
      i += 1;
    }
  }
  return codes;
}

TEST(PredefinedCmap, TablesMapEveryCodeOfTheirFiles) {
  const std::string root = "/usr/share/poppler/cMap/Adobe-";
  NILVO_NEED(std::ifstream(root + "Japan1/90ms-RKSJ-H").good()
                 ? std::nullopt
                 : std::optional<std::string>("poppler-data's CMaps are missing: install the Debian package "
                                              "poppler-data (scripts/deps.sh)"));
  std::size_t checked = 0;
  for (std::size_t i = 0; i < pdf_predefined_cmap_count; ++i) {
    const PdfPredefinedCmap& cmap = pdf_predefined_cmaps[i];
    const auto codes = codes_of_file(root + std::string(cmap.ordering), std::string(cmap.name));
    EXPECT_FALSE(codes.empty()) << cmap.name;
    for (const auto& [code, cid] : codes) {
      ASSERT_EQ(pdf_cmap_cid(cmap, code), cid) << cmap.name;
      ASSERT_EQ(pdf_cmap_code_length(cmap, code), code.size()) << cmap.name;
    }
    checked += codes.size();
  }
  EXPECT_GT(checked, 500'000U);
}

}  // namespace
}  // namespace nilvo
