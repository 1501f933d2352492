// The decoder over files djvulibre's programs write: zones against djvused's
// own print-out, refusals of broken files, and cut or corrupted bytes.

#include "nilvo-text-djvu/src/decoder/djvu_decoder.hpp"
#include "nilvo-text-djvu/src/source/djvu_text.hpp"
#include "nilvo-text-djvu/tests/djvu_fixtures.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::DjvuFixtures;

// The page box matches the 200x300 blank image that the fixture encodes. The layout goes through
// the zone kinds from page down to word, and two of its lines carry their text directly instead of
// in words, so both shapes get decoded.
const char* const kLayout =
    "(page 0 0 200 300\n"
    " (column 10 20 190 280\n"
    "  (region 10 20 190 280\n"
    "   (para 10 150 190 280\n"
    "    (line 12 250 180 270 (word 12 250 60 270 \"Hello\") (word 70 250 180 270 \"world\"))\n"
    "    (line 12 150 170 240 \"second line\"))\n"
    "   (para 10 20 190 140\n"
    "    (line 15 30 100 60 \"third\")))))\n";

// Uses the enumerator's integer value as the table index, so the order of the words must follow
// the values of DjvuZoneType. Region, for example, is 3, the same number nested_regions writes as
// its type byte. Index 0 is an empty filler, and a value above 7 would read past the table.
std::string zone_word(DjvuZoneType type) {
  static const char* const words[] = {"", "page", "column", "region", "para", "line", "word", "char"};
  return words[static_cast<int>(type)];
}

// Every zone as "(kind xmin ymin xmax ymax", in file order.
std::vector<std::string> our_zones(const DjvuTextLayer& layer) {
  // The decoder stores an origin and a size while djvused prints two corners, so the far corner is
  // computed here: x 12 with width 48 prints as 60. The closing parenthesis is left off because
  // printed_zones stops before it too.
  std::vector<std::string> out;
  for (const DjvuZone& z : layer.zones)
    out.push_back("(" + zone_word(z.type) + " " + std::to_string(z.x) + " " + std::to_string(z.y) + " " +
                  std::to_string(z.x + z.width) + " " + std::to_string(z.y + z.height));
  return out;
}

// Picks the zone openings out of djvused's output in print order. Neither the text nor the closing
// parentheses are captured, so a comparison with our_zones checks kinds, boxes and order, but not
// text or nesting. The pattern takes unsigned numbers only, so test layouts must keep their
// coordinates at zero or above.
std::vector<std::string> printed_zones(const std::string& printed) {
  std::vector<std::string> out;
  const std::regex zone(R"(\((page|column|region|para|line|word|char) \d+ \d+ \d+ \d+)");
  for (auto it = std::sregex_iterator(printed.begin(), printed.end(), zone); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

std::expected<DjvuDocument, std::string> decoded(const std::string& bytes) { return decode_djvu_document(bytes, "."); }

// Each layout is written by djvulibre, decoded here, and compared with what djvused prints for the
// same file. The expected zones therefore come from djvused's reading of the file and not from the
// layout string.
TEST(DjvuDecoder, ZonesMatchWhatDjvusedPrints) {
  NILVO_NEED_DJVULIBRE();
  DjvuFixtures files;
  const std::string layouts[] = {
      kLayout,
      // Two columns side by side, regions and words after their previous sibling.
      "(page 0 0 200 300\n"
      " (column 0 0 90 300 (region 0 100 90 300 (para 0 100 90 300 (line 5 250 85 280 \"left\"))))\n"
      " (column 110 0 200 300\n"
      "  (region 110 200 200 300 (para 110 200 200 300 (line 115 260 195 290\n"
      "   (word 115 260 140 290 \"a\") (word 150 262 170 288 \"b\") (word 175 261 195 289 \"c\"))))\n"
      "  (region 110 0 200 150 (para 110 0 200 150 (line 112 10 198 40 \"low\")))))\n",
      "(page 0 0 200 300 \"just a page\")\n",
  };
  int n = 0;
  for (const std::string& layout : layouts) {
    const std::string name = "p" + std::to_string(++n) + ".djvu";
    files.page(name, layout);
    auto doc = decoded(files.read(name));
    ASSERT_TRUE(doc) << doc.error();
    ASSERT_EQ(doc->pages.size(), 1U);
    // The text has two levels: the outer one is empty when the page has no text layer, and the
    // inner one holds either the layer or the reason it could not be decoded. Both must be checked
    // before the double dereference below.
    ASSERT_TRUE(doc->pages[0].text && doc->pages[0].text->has_value()) << name;
    const std::vector<std::string> ours = our_zones(**doc->pages[0].text);
    // Two empty lists would compare equal, so this keeps the next check from passing on nothing.
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, printed_zones(files.print_txt(name))) << layout;
    // These values come from the page's INFO data, which the fixture sets to 200, 300 and 300, and
    // not from the page zone.
    EXPECT_EQ(doc->pages[0].info.width, 200);
    EXPECT_EQ(doc->pages[0].info.height, 300);
    EXPECT_EQ(doc->pages[0].info.dpi, 300);
  }
}

TEST(DjvuDecoder, BundledPagesAndMetadataComeInDirectoryOrder) {
  NILVO_NEED_DJVULIBRE();
  DjvuFixtures files;
  files.page("a.djvu", "(page 0 0 200 300 (line 1 2 50 20 \"first page\"))",
             "(metadata (title \"My Title\") (author \"Ann \\\"Q\\\"\") (note \"x\"))");
  // An empty text makes the fixture leave out the text chunk. The middle page must still take its
  // place in the list, with an empty outer text, or the third page would move up to index 1.
  files.page("b.djvu", "");
  files.page("c.djvu", "(page 0 0 200 300 (line 1 2 50 20 \"third page\"))");
  files.bundle("doc.djvu", {"a.djvu", "b.djvu", "c.djvu"});
  auto doc = decoded(files.read("doc.djvu"));
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->pages.size(), 3U);
  EXPECT_FALSE(doc->pages[1].text.has_value());
  ASSERT_TRUE(doc->pages[2].text && doc->pages[2].text->has_value());
  // Position 0 means the layer's text starts with the phrase. Whatever separators follow it are
  // left open.
  EXPECT_EQ(doc->pages[2].text->value().text.find("third page"), 0U);
  ASSERT_TRUE(doc->metadata && doc->metadata->has_value());
  EXPECT_EQ(doc->metadata->value().title, "My Title");
  // The C++ literal holds backslash-quote pairs, which the annotation syntax reads as plain
  // quotes, so the decoded author is Ann "Q" without backslashes.
  EXPECT_EQ(doc->metadata->value().author, "Ann \"Q\"");
  // A key without a field of its own, here "note", is kept as a name and value pair.
  ASSERT_EQ(doc->metadata->value().others.size(), 1U);
  EXPECT_EQ(doc->metadata->value().others[0].first, "note");
}

TEST(DjvuDecoder, BrokenFilesAreRefusedWithTheReason) {
  NILVO_NEED_DJVULIBRE();
  DjvuFixtures files;
  files.page("a.djvu", kLayout);
  files.page("b.djvu", kLayout);
  const std::string page = files.read("a.djvu");
  // The comma operator makes the bundle exist before it is read back.
  const std::string bundle = (files.bundle("doc.djvu", {"a.djvu", "b.djvu"}), files.read("doc.djvu"));
  // The byte edits below use fixed offsets, and this check anchors them: the form type is at 12
  // and the DIRM name at 16, so after a four-byte size the directory's data begins at 24. Its
  // first byte holds the flags, 25 and 26 the component count, and from 27 on there are four-byte
  // offsets, one per component.
  ASSERT_EQ(bundle.substr(12, 8), std::string("DJVMDIRM"));
  std::string grown = page;
  // This is the high byte of the big-endian FORM size, so the chunk now claims about 2 GB.
  grown[8] = '\x7f';
  std::string counted = bundle;
  // Both count bytes become 0xff, which is the 65535 that the expected message names.
  counted[25] = '\xff';
  counted[26] = '\xff';
  std::string indirect = bundle;
  // Replacing the flags byte clears its high bit, the one that marks a bundled document.
  indirect[24] = '\x01';
  std::string repeated = bundle;
  repeated.replace(31, 4, bundle.substr(27, 4));  // the second offset names the first page again
  const std::pair<std::string, std::string> cases[] = {
      {"hello", "no AT&T magic"},
      {"AT&T", "no FORM chunk after the magic"},
      {"AT&TFO", "a chunk header cut short in file"},
      {page.substr(0, page.size() / 2), "chunk FORM runs past its file"},
      {grown, "chunk FORM runs past its file"},
      {counted, "DIRM count 65535 past its data"},
      {repeated, "DIRM offset"},
      // The offsets are then read as the start of the compressed list.
      {indirect, "chunk DIRM"},
  };
  for (const auto& [bytes, reason] : cases) {
    auto doc = decoded(bytes);
    // The expected strings are prefixes, since some messages go on with details that depend on the
    // generated file.
    ASSERT_FALSE(doc) << reason;
    EXPECT_TRUE(doc.error().starts_with(reason)) << doc.error();
  }
}

TEST(DjvuDecoder, CutAndCorruptedBytesNeverReadPastTheirChunk) {
  NILVO_NEED_DJVULIBRE();
  DjvuFixtures files;
  // Two bundles are built from the same content, one with plain chunks and one with compressed
  // ones, so that damage reaches the chunk parsers directly in the first and passes through
  // decompression in the second.
  files.page("a.djvu", kLayout, "(metadata (title \"T\") (subject \"S\"))");
  files.page("b.djvu", kLayout);
  files.bundle("plain.djvu", {"a.djvu", "b.djvu"});
  // The same as djvused leaves it: text, annotations, directory and bookmarks compressed.
  files.page("za.djvu", kLayout, "(metadata (title \"T\") (subject \"S\"))", true);
  files.page("zb.djvu", kLayout, "", true);
  files.bundle("packed.djvu", {"za.djvu", "zb.djvu"});
  files.write("outline.sexp", "(bookmarks (\"One\" \"#1\" (\"Two\" \"#2\")))");
  ASSERT_TRUE(files.run("djvused packed.djvu -e 'set-outline outline.sexp' -s"));
  for (const std::string name : {"plain.djvu", "packed.djvu"}) {
    const std::string bundle = files.read(name);
    // The undamaged bundle must decode first, otherwise the refusals counted below would prove
    // nothing.
    auto whole = decoded(bundle);
    ASSERT_TRUE(whole) << name << ": " << whole.error();
    EXPECT_EQ(whole->pages.size(), 2U);
    // Refusals are counted and compared once after the loop, which gives one failure per bundle
    // and not one per prefix length.
    std::size_t refused = 0;
    for (std::size_t n = 0; n < bundle.size(); ++n) {
      // Each prefix in a buffer of its own size, so a read past it is caught.
      const std::string cut = bundle.substr(0, n);
      if (!decoded(cut)) ++refused;
    }
    EXPECT_EQ(refused, bundle.size()) << name << ": every cut file is refused";
    for (std::size_t at = 0; at < bundle.size(); ++at)
      for (char with : {'\xff', '\x00', '\x80'}) {
        // A fresh copy for each try, so exactly one position is overwritten at a time.
        std::string bad = bundle;
        bad[at] = with;
        auto doc = decoded(bad);
        // Either outcome is accepted, because a replacement can be harmless, for example when the
        // byte already had that value. A refusal must give a reason, and a document that still
        // decodes must also survive having its tree built, since damaged values could reach that
        // step.
        if (!doc) EXPECT_FALSE(doc.error().empty());
        else (void)build_djvu_text(*doc);
      }
  }
}

// A text chunk of one "x" and `depth` regions, each the only child of the one above.
std::string nested_regions(std::size_t depth) {
  // The explicit length of 5 is needed because the literal starts with NUL bytes. The first three
  // bytes are the text length, big-endian, here 1 for the "x".
  std::string chunk("\x00\x00\x01x\x01", 5);
  for (std::size_t i = 0; i < depth; ++i) {
    // One record is 17 bytes: the type, five 16-bit numbers stored with 0x8000 added, a three-byte
    // text length and a three-byte child count. 0x8000 thus reads as 0 and 0x8001 as 1, giving a
    // 1x1 box at 0,0 over text start 0, length 1. The last record has child count 0 and the others
    // 1.
    const std::string record{'\x03', '\x80', '\x00', '\x80', '\x00', '\x80', '\x01', '\x80', '\x01', '\x80', '\x00',
                             '\x00', '\x00', '\x01', '\x00', '\x00', static_cast<char>(i + 1 < depth ? 1 : 0)};
    chunk += record;
  }
  return chunk;
}

TEST(DjvuDecoder, ZonesNestAtMostSixtyFourDeep) {
  auto layer = decode_djvu_text_layer(nested_regions(200));
  ASSERT_TRUE(layer) << layer.error();
  // Of the 200 nested records only those down to the limit are kept. The last kept zone loses its
  // child even though its record announces one, so no index points to a zone that was dropped.
  EXPECT_EQ(layer->zones.size(), djvu_max_zone_depth);
  EXPECT_EQ(layer->zones.back().children.size(), 0U);
  DjvuDocument doc;
  DjvuPage page;
  // The layer is moved from here, so the checks on it have to come first.
  page.text = std::expected<DjvuTextLayer, std::string>(std::move(*layer));
  doc.pages.push_back(std::move(page));
  const DjvuText tree = build_djvu_text(doc);
  // The two extra nodes are the root and the page.
  EXPECT_EQ(tree.nodes().size(), 2 + djvu_max_zone_depth);
  EXPECT_EQ(tree.node_path(tree.nodes().size() - 1), "p1:region@0,0");
  // A count larger than the records left, and a span past the text.
  std::string counted = nested_regions(1);
  // The last byte is the low byte of the child count. The single record now announces five
  // children with no bytes after it.
  counted[counted.size() - 1] = '\x05';
  EXPECT_EQ(decode_djvu_text_layer(counted).error(), "zone count 5 past its data");
  std::string spanned = nested_regions(1);
  // Fourth from the end is the low byte of the text length, so the zone claims 9 bytes of a
  // one-byte text.
  spanned[spanned.size() - 4] = '\x09';
  EXPECT_EQ(decode_djvu_text_layer(spanned).error(), "a zone's text span past the layer's text");
  EXPECT_EQ(decode_djvu_text_layer(std::string("\x00\x00\x09x", 4)).error(), "text length 9 past its chunk (4 bytes)");
}

// Only a metadata form at the top level counts: the one inside the maparea must not supply the
// title. A repeated key keeps its first value and sends later ones to the extra pairs, an unquoted
// value such as 1999 is accepted, and an entry without a value is dropped.
TEST(DjvuDecoder, MetadataFormsAmongOtherAnnotations) {
  auto m = decode_djvu_metadata(
      "(background #ffffff) (zoom page)\n(maparea \"u\" \"c\" (rect 1 2 3 4) (metadata (title \"no\")))\n"
      "(metadata (title \"T\\101\") (year 1999) (title \"again\") (keywords \"\") (odd))");
  ASSERT_TRUE(m) << m.error();
  ASSERT_TRUE(m->has_value());
  // The octal escape \101 is the letter A, hence "TA".
  EXPECT_EQ((*m)->title, "TA");
  EXPECT_EQ((*m)->year, "1999");
  EXPECT_EQ((*m)->keywords, "");
  ASSERT_EQ((*m)->others.size(), 1U);
  EXPECT_EQ((*m)->others[0], (std::pair<std::string, std::string>{"title", "again"}));
  // Annotations without a metadata form are no error: decoding succeeds and the inner value is
  // empty.
  EXPECT_FALSE(decode_djvu_metadata("(zoom page)")->has_value());
  EXPECT_EQ(decode_djvu_metadata("(metadata (title \"x)").error(), "an annotation string without its closing quote");
  EXPECT_EQ(decode_djvu_metadata("(a))").error(), "an annotation with an unbalanced ')'");
  EXPECT_EQ(decode_djvu_metadata("(metadata (a \"b\")").error(), "an annotation with an unclosed '('");
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

// One bookmark record: its child count, then its title and target, each after a BE24 length.
std::string navm_record(unsigned children, const std::string& title, const std::string& target) {
  // The child count is a single byte, so a record can announce at most 255 children. The length's
  // top byte is fixed at zero, which limits each string to 65535 bytes.
  std::string out(1, static_cast<char>(children));
  for (const std::string& s : {title, target})
    out += std::string{'\0', static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xFF)} + s;
  return out;
}

// The count covers the records of all levels, not just the top one, and is stored big-endian in
// two bytes.
std::string navm(std::size_t count, const std::string& records) {
  return std::string{static_cast<char>(count >> 8), static_cast<char>(count & 0xFF)} + records;
}

TEST(DjvuDecoder, BookmarkRecordsNestByTheirCountsAndStopAtTheDeepestLevel) {
  // Records come parent first. A takes the next two at its level, B and C, and C takes D, so four
  // records give one top-level bookmark.
  auto marks = decode_djvu_bookmarks(
      navm(4, navm_record(2, "A", "#1") + navm_record(0, "B", "#2") + navm_record(1, "C", "#3") +
                  navm_record(0, "D", "x")));
  ASSERT_TRUE(marks) << marks.error();
  ASSERT_EQ(marks->size(), 1U);
  ASSERT_EQ((*marks)[0].children.size(), 2U);
  EXPECT_EQ((*marks)[0].children[1].children.at(0).title, "D");
  // 300 levels: past 255 the chain goes on as siblings at the deepest level, in order.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += navm_record(i < 299 ? 1 : 0, std::to_string(i), "#1");
  auto chain = decode_djvu_bookmarks(navm(300, deep));
  ASSERT_TRUE(chain) << chain.error();
  std::size_t depth = 0;
  for (const std::vector<DjvuBookmark>* level = &*chain; !level->empty(); level = &level->front().children) ++depth;
  // Levels 1 to 254 hold one bookmark each and the deepest holds the remaining 46, so following
  // first children counts 255 levels.
  EXPECT_EQ(depth, djvu_max_bookmark_depth);
  std::vector<DjvuOutlineEntry> entries;
  // All targets are "#1" and the page count passed is 1, so none is dropped and the 300 titles
  // must come out in order.
  flatten_djvu_outline(*chain, 1, 1, {}, entries);
  ASSERT_EQ(entries.size(), 300U);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(entries[i].title, std::to_string(i));
    EXPECT_EQ(entries[i].level, std::min(i + 1, 255));
  }
  // In order: one byte where the count needs two, a second record that is not there, three
  // children claimed with one record left, and a cut after two of the three bytes of the target's
  // length.
  const std::pair<std::string, std::string> broken[] = {
      {std::string(1, '\0'), "bookmarks without their count"},
      {navm(2, navm_record(0, "A", "#1")), "bookmarks cut short"},
      {navm(2, navm_record(3, "A", "#1") + navm_record(0, "B", "#1")),
       "a bookmark with more children than the count leaves"},
      {navm(1, navm_record(0, "A", "#1")).substr(0, 9), "bookmarks cut short"},
  };
  for (const auto& [data, reason] : broken) {
    auto out = decode_djvu_bookmarks(data);
    ASSERT_FALSE(out) << reason;
    EXPECT_EQ(out.error(), reason);
  }
}

TEST(DjvuDecoder, DirectoryEntriesNameTheirKindsAndFiles) {
  // Sizes, flags (a page with its own name and title, shared annotations, an include), then the texts.
  const std::string listed = std::string(9, '\x01') + std::string("\xc1\x03\x00", 3) +
                             std::string("p.djvu\0saved.djvu\0Title\0s.iff\0i.iff\0", 36);
  // The sizes fill 9 bytes, three per component, then come 3 flag bytes and 36 bytes of
  // NUL-terminated texts, 48 in all. In the first flag byte, 0xc1, the two high bits announce the
  // separate name and title, and the low bits give kind 1, a page.
  auto components = decode_djvu_directory(listed, 3);
  ASSERT_TRUE(components) << components.error();
  ASSERT_EQ(components->size(), 3U);
  EXPECT_EQ((*components)[0].id, "p.djvu");
  EXPECT_EQ((*components)[0].file, "saved.djvu");
  EXPECT_EQ((*components)[1].kind, DjvuComponentKind::shared_annotation);
  // Without a name of its own, a component's file is its identifier.
  EXPECT_EQ((*components)[1].file, "s.iff");
  EXPECT_EQ((*components)[2].kind, DjvuComponentKind::include);
  // The sizes of 20 components alone would take 60 bytes, so the count is refused against the 48
  // available.
  EXPECT_EQ(decode_djvu_directory(listed, 20).error(), "a directory of 20 components in 48 bytes");
  // Dropping the final NUL leaves the third identifier unterminated.
  EXPECT_EQ(decode_djvu_directory(listed.substr(0, listed.size() - 1), 3).error(), "directory entry 3 cut short");
  std::string odd = listed;
  // Offset 10 is the second flag byte, after the 9 size bytes and the first flag. Messages count
  // entries from 1.
  odd[10] = '\x09';
  EXPECT_EQ(decode_djvu_directory(odd, 3).error(), "directory entry 2 of unknown kind 9");
}

}  // namespace
}  // namespace nilvo
