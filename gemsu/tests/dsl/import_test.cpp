#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"
#include "gemsu/tests/endo/listing.hpp"
#include "gemsu/tests/endo/tool_output.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <fstream>
#include <iterator>
#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;

const std::string data_dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/dsl/data/";

std::string read_file(const std::string& name) {
  std::ifstream in(data_dir + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string imported(std::string_view text, std::optional<std::string_view> abbreviations = std::nullopt) {
  auto document = import_dsl_text(text, abbreviations);
  if (!document) return "error: " + document.error().message();
  EXPECT_EQ(document->name, "brudenswak");
  EXPECT_FALSE(document->version);
  return block_listing(document->blocks);
}

// The fixtures are what iconv writes today from the UTF-8 texts.
TEST(DslImport, FixturesAreTheEncodersOutput) {
  NILVO_NEED_TOOL("iconv", "libc-bin");
  const std::string out = ::testing::TempDir() + "dsl_fixtures";
  test::run_tool("sh '" + data_dir + "make_fixtures.sh' '" + out + "'");
  for (const char* name : {"dictionary.utf16le.dsl", "dictionary.cp1251.dsl", "dictionary.utf8bom.dsl", "abbrev.dsl"}) {
    std::ifstream in(out + "/" + name, std::ios::binary);
    const std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(fresh.empty()) << name;
    EXPECT_EQ(fresh, read_file(name)) << name;
  }
}

// One dictionary in three encodings imports to one tree: title, languages,
// abbreviations, then 19 entries (the card without a headword is dropped).
TEST(DslImport, ThreeEncodingsImportIdentically) {
  const std::string abbreviations = read_file("abbrev.dsl");
  const std::string expected = read_file("dictionary.listing");
  ASSERT_FALSE(expected.empty());
  for (const char* name : {"dictionary.utf16le.dsl", "dictionary.cp1251.dsl", "dictionary.utf8bom.dsl"}) {
    const std::string bytes = read_file(name);
    ASSERT_FALSE(bytes.empty()) << name;
    auto include = dsl_include_name(bytes);
    ASSERT_TRUE(include) << name;
    EXPECT_EQ(include->value_or("-"), "abbrev.dsl") << name;
    auto document = import_dsl_with_include(bytes, abbreviations);
    ASSERT_TRUE(document) << name << ": " << document.error().message();
    EXPECT_EQ(block_listing(document->blocks), expected) << name;
    ASSERT_EQ(document->blocks.size(), 22u);
    const auto symbol = [&](std::size_t k) { return std::get<GemsuBlock::Simmere>(document->blocks[k].node).symbol; };
    EXPECT_EQ(symbol(2), "[[");
    for (std::size_t k = 3; k < document->blocks.size(); ++k) EXPECT_EQ(symbol(k), "!") << k;
  }
  auto document = import_dsl(read_file("dictionary.utf16le.dsl"), abbreviations);
  ASSERT_TRUE(document);
  const auto& wrapper = std::get<GemsuBlock::Simmere>(document->blocks[2].node);
  const auto& list = std::get<GemsuBlock::Simmere>(wrapper.grammata.at(0).node);
  EXPECT_EQ(wrapper.form_code, 1);
  EXPECT_EQ(list.form_code, 0);
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(list.grammata.at(0).node).form_code, 0);
  // The caller's next step: the tree is in brudenswak's canonical form, its
  // entries numbered as they were imported and named by their headwords.
  auto dialektos = dialektos_by_name("/nonexistent-gemsu", "brudenswak");
  ASSERT_TRUE(dialektos) << dialektos.error().message();
  auto done = canonicalize(*document, *dialektos, "/nonexistent-gemsu");
  ASSERT_TRUE(done) << done.error().message();
  const auto& first = std::get<GemsuBlock::Simmere>(document->blocks[3].node);
  EXPECT_EQ(first.episim.onym, "bank-1");
  EXPECT_EQ(first.taxis, Taxis::numbered(1));
  EXPECT_EQ(std::get<GemsuBlock::Simmere>(document->blocks[4].node).episim.onym, "bank-2");
  // Without the abbreviations the "[[" block is absent and nothing else changes.
  auto bare = import_dsl(read_file("dictionary.cp1251.dsl"), std::nullopt);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->blocks.size(), 21u);
}

TEST(DslImport, DocumentAssembly) {
  EXPECT_EQ(imported(""), "error: dsl import: no cards and no #NAME header");
  EXPECT_EQ(imported("#INDEX_LANGUAGE English\n"), "error: dsl import: no cards and no #NAME header");
  EXPECT_EQ(imported("#NAME X\n"), "P =('X')\n");
  EXPECT_EQ(imported("#NAME\n"), "P =('')\n");
  EXPECT_EQ(imported("\tonly a body\n"), "");
  // Block order is fixed whatever the order of the headers.
  EXPECT_EQ(imported("#CONTENTS_LANGUAGE Russian\n#NAME [b]T[/b]\n#INDEX_LANGUAGE English\n\nw\n\tx\n", "a.\n\tb\n"),
            "P =('[b]T[/b]')\nP =/('en ru')\n[[\n  ::;/f0\n    ::/f0 lemma: 'a.'\n      ;/f0\n        P 'b'\n!/f0 lemma: 'w'\n"
            "  :(1)/f0\n    P 'x'\n");
  EXPECT_EQ(imported("#CONTENTS_LANGUAGE German\n\nw\n\t[trn]x[/trn]\n"), "P =/('de')\n!/f0 lemma: 'w'\n  :(1)/f0\n    P =>.de('x')\n");
  // Abbreviations: alternative headwords joined by ", "; cards without
  // headwords, and lines without inlines, give nothing.
  EXPECT_EQ(imported("#NAME X\n", "#NAME ignored\n\nadj.\n\tadjective\n\nn.\nnoun.\n\tnoun\n\t[s]x.wav[/s]\n"),
            "P =('X')\n[[\n  ::;/f0\n    ::/f0 lemma: 'adj.'\n      ;/f0\n        P 'adjective'\n"
            "    ::/f0 lemma: 'n.' ', ' 'noun.'\n      ;/f0\n        P 'noun'\n");
  EXPECT_EQ(imported("#NAME X\n", "\tno headword\n"), "P =('X')\n");
  // Homographs, the onym map and references to later entries.
  EXPECT_EQ(imported("bank\n\tsee <<bark>>\nbank\n\ty\nbark\n\tsee <<bank>>\n"),
            "!(1)/f0 lemma: 'bank'\n  :(1)/f0\n    P 'see ' D(@>[bark] 'bark')\n!(2)/f0 lemma: 'bank'\n  :(1)/f0\n    P 'y'\n"
            "!/f0 lemma: 'bark'\n  :(1)/f0\n    P 'see ' D(@>[bank-1] 'bank')\n");
  // café and cafe differ in display and share the lookup key.
  EXPECT_EQ(imported("caf\xC3\xA9\n\tx\ncafe\n\ty\nz\n\t<<cafe>>\n"),
            "!/f0 lemma: 'caf\xC3\xA9'\n  :(1)/f0\n    P 'x'\n!/f0 lemma: 'cafe'\n  :(1)/f0\n    P 'y'\n"
            "!/f0 lemma: 'z'\n  :(1)/f0\n    P D(@>[caf\xC3\xA9] 'cafe')\n");
  // «#NAME» after a card is a headword.
  EXPECT_EQ(imported("w\n\tx\n\n#NAME Late\n\ty\n"), "!/f0 lemma: 'w'\n  :(1)/f0\n    P 'x'\n!/f0 lemma: '#NAME Late'\n  :(1)/f0\n    P 'y'\n");

  auto include = dsl_include_name("w\n\tx\n#INCLUDE abbrev.dsl\n");
  ASSERT_TRUE(include);
  EXPECT_FALSE(*include);
  auto gzip = import_dsl("w\n\tx\n", std::string("\x1F\x8B\x08", 3));
  ASSERT_FALSE(gzip);
  EXPECT_EQ(gzip.error().message(), "dsl import: a .dsl.dz needs the `bundle` feature (gzip)");
  EXPECT_FALSE(dsl_include_name("\x1F\x8B"));
}

TEST(DslImport, BoundsGiveErrors) {
  std::string deep = "w\n\t";
  for (int i = 0; i < 300; ++i) deep += "[i]";
  // The tag that passes the bound is named by its place in the file.
  EXPECT_EQ(imported(deep + "x\n"), "error: dsl import: markup nested deeper than 256 levels (line 2, column 770)");
  EXPECT_EQ(imported("#NAME X\n", "a\n\t" + deep.substr(4) + "\n"),
            "error: dsl import: markup nested deeper than 256 levels");
  std::string big = "w\n";
  const std::string line = "\t" + std::string(1 << 20, 'x') + "\n";
  for (int i = 0; i < 17; ++i) big += line;
  EXPECT_EQ(imported(big), "error: dsl import: a card over 16 MiB is refused (line 1, column 1)");
  EXPECT_EQ(imported("#NAME X\n\nsmall\n\ty\n\n" + big), "error: dsl import: a card over 16 MiB is refused (line 6, column 1)");
  // "~" past its bound names the place of the "~" that passed it.
  const std::string headword(1000, 'h');
  std::string tildes = "#NAME T\n\n" + headword + "\n\tfirst line\n\t";
  for (int i = 0; i < 3000; ++i) tildes += "~ ";
  const std::string refused = imported(tildes + "\n");
  EXPECT_TRUE(refused.starts_with("error: dsl import: \"~\" stands for more headword text than the file may expand to ("))
      << refused.substr(0, 200);
  EXPECT_NE(refused.find(" bytes) (line 5, column "), std::string::npos) << refused.substr(0, 200);
  // A source over 1 GiB is refused before a byte of it is read: the pages
  // mapped here are never touched.
  const std::size_t size = dsl_max_source_bytes + 1;
  void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::string_view huge(static_cast<const char*>(pages), size);
  auto decoded = decode_dsl_bytes(huge);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(), "dsl import: a source over 1 GiB is refused");
  EXPECT_EQ(imported(huge), "error: dsl import: a source over 1 GiB is refused");
  ::munmap(pages, size);
}

}  // namespace
}  // namespace nilvo::gemsu
