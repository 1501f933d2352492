// One passage written in USX, USFM and OSIS imports to one gv-usfm tree, but
// for what each format writes differently.
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/tests/endo/listing.hpp"

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace nilvo::gemsu {
namespace {

using listing::block_listing;

std::string data_file(const std::string& name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string listed(const Result<GemsuDocument>& doc) {
  if (!doc) return doc.error().message();
  EXPECT_EQ(doc->name, "gv-usfm");
  return block_listing(doc->blocks);
}

TEST(Scripture, OnePassageInThreeFormats) {
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  EXPECT_EQ(std::system(("xmllint --noout " + dir + "song.usx " + dir + "song.osis.xml").c_str()), 0);

  const std::string usfm = listed(import_usfm(data_file("song.usfm")));
  const std::string usx = listed(import_usx(data_file("song.usx")));
  const std::string osis = listed(import_osis(data_file("song.osis.xml")));
  const std::string tree =
      "# lemma: 'PSA'\n"
      "  P @##[1]\n"
      "  P _.s1('The two ways')\n"
      "  V ~\n"
      "    strophe\n"
      "      L ,.q1(@|[1] ' ' 'Blessed is the one')\n"
      "      L ,.q2('who walks not with the ' ,.nd('Lord') ''s foes' ^.f(,.fr('1.1') ' ' 'Or' ' ' 'scoffers'))\n"
      "    strophe\n"
      "      L ,.q1(@|[2] ' ' 'but delights in his law.' ^.x(,.xo('1.2') ' ' 'GEN 1:1'))\n"
      "  P @|[3] ' ' 'He said, ' ,.wj(@?:[jesus] 'Follow me.')\n";
  EXPECT_EQ(usfm, tree);
  // The differences each format's rules make, as (USFM's text, the format's).
  auto with = [&](std::initializer_list<std::pair<std::string, std::string>> changes) {
    std::string out = tree;
    for (const auto& [from, to] : changes) {
      const std::size_t at = out.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) out.replace(at, from.size(), to);
    }
    return out;
  };
  // USX keeps the book code as written; its note texts keep their own
  // spacing, a note's origin standing apart from its words.
  EXPECT_EQ(usx, with({{",.fr('1.1') ' ' 'Or' ' ' 'scoffers'", ",.fr('1.1') ' ' 'Or ' 'scoffers'"}}));
  // OSIS names the book by its OSIS name as written; a note's references
  // are "fr" or "xo" phrases with their targets; its header gives the title.
  EXPECT_EQ(osis, "P =('A short song')\n" + with({{"'PSA'", "'Ps'"},
                        {",.fr('1.1') ' ' 'Or' ' ' 'scoffers'", ",.fr(@?>[Ps.1.1] '1.1') ' Or scoffers'"},
                        {",.xo('1.2') ' ' 'GEN 1:1'", ",.xo(@?>[Ps.1.2] '1.2') ' ' ,.xo(@?>[Gen.1.1] 'GEN 1:1')"}}));
}

// White space a character span ends or starts with parts its words from the
// text around it, outside the span.
TEST(Scripture, UsxSpanEdgesKeepTheirSpace) {
  const std::string usx = listed(import_usx(
      "<usx version=\"3.0\"><book code=\"ACT\" style=\"id\"/><para style=\"p\">"
      "<char style=\"add\">that we worship! They </char>have come<char style=\"add\"> to us</char>."
      "</para></usx>"));
  EXPECT_EQ(usx, "# lemma: 'ACT'\n  P ,.add('that we worship! They') ' ' 'have come' ' ' ,.add('to us') '.'\n");
}

}  // namespace
}  // namespace nilvo::gemsu

namespace nilvo::gemsu {
namespace {

std::string milestones_of(const GemsuDocument& doc) { return listing::block_listing(doc.blocks); }

TEST(Scripture, ReferenceMilestonesKeepTheBookSpelling) {
  auto doc = import_usfm("\\id Genesis\n\\v 0 before\n\\c 3\n\\p\n\\v 16 For\n\\q1 \\add \\v 17 in\\add*\n\\id EXO\n\\c 1\n\\v 1 x");
  ASSERT_TRUE(doc) << doc.error().message();
  usfm_books_vocabulary(*doc, "bcv");
  // Book codes keep the file's spelling; a verse before the first chapter
  // stays as it is; a verse inside a phrase is found.
  EXPECT_EQ(milestones_of(*doc),
            "# lemma: 'Genesis'\n  P @|[0] ' ' 'before'\n  P ms[bcv:Genesis.3]\n  P ms[bcv:Genesis.3.16] ' ' 'For'\n"
            "  V ~\n    strophe\n      L ,.q1(,.add(ms[bcv:Genesis.3.17] ' ' 'in'))\n"
            "# lemma: 'EXO'\n  P ms[bcv:EXO.1]\n  P ms[bcv:EXO.1.1] ' ' 'x'\n");

  // Page and section milestones join the scheme, unless it already has one.
  auto paged = [](bool with_own) {
    InlineList inlines;
    inlines.push_back(GemsuInline{GemsuInline::Milestone{"page", "4", {}}});
    if (with_own) inlines.push_back(GemsuInline{GemsuInline::Milestone{"bcv", "x", {}}});
    GemsuDocument d{"gv-usfm", {}, std::nullopt};
    d.blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}});
    usfm_books_vocabulary(d, "bcv");
    return milestones_of(d);
  };
  EXPECT_EQ(paged(false), "P ms[bcv:4].page\n");
  EXPECT_EQ(paged(true), "P ms[page:4] ms[bcv:x]\n");
}

TEST(Scripture, MilestoneSearch) {
  GemsuDocument empty{"gv-usfm", {}, std::nullopt};
  usfm_books_vocabulary(empty, "bcv");
  EXPECT_TRUE(empty.blocks.empty());

  // A milestone in a phrase in the lemma of a sim nested in an englossis.
  InlineList phrase_content;
  phrase_content.push_back(GemsuInline{GemsuInline::Milestone{"page", "2", {}}});
  GemsuBlock::Simmere sim;
  sim.symbol = "#";
  sim.lemma.push_back(scripture_phrase("add", std::move(phrase_content)));
  GemsuBlock::Englossis englossis;
  englossis.blocks.push_back(GemsuBlock{std::move(sim)});
  const GemsuBlock nested{std::move(englossis)};
  EXPECT_TRUE(block_has_milestone("page", nested));
  EXPECT_FALSE(block_has_milestone("pag", nested));
  // A mono of that symbol is no milestone.
  const GemsuBlock mono{GemsuBlock::Paragraph{{make_monosim("page", "2")}}};
  EXPECT_FALSE(block_has_milestone("page", mono));
  // Depth does not reach the call stack.
  GemsuInline deep = GemsuInline{GemsuInline::Milestone{"page", "1", {}}};
  for (int i = 0; i < 200000; ++i) {
    InlineList wrap;
    wrap.push_back(std::move(deep));
    deep = scripture_phrase("add", std::move(wrap));
  }
  EXPECT_TRUE(inline_has_milestone("page", deep));
  // Freed a level at a time, so that the release stays shallow too.
  while (auto* s = std::get_if<GemsuInline::Simmere>(&deep.node)) {
    if (s->grammata.empty()) break;
    GemsuInline inner = std::move(s->grammata.front());
    deep = std::move(inner);
  }
}

}  // namespace
}  // namespace nilvo::gemsu

namespace nilvo::gemsu {
namespace {

// A short Genesis as a translator writes it in USFM and as OSIS writes it.
TEST(Scripture, GenesisInUsfmAndOsis) {
  NILVO_NEED_TOOL("xmllint", "libxml2-utils");
  const std::string dir = std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/";
  EXPECT_EQ(std::system(("xmllint --noout " + dir + "genesis.osis.xml").c_str()), 0);
  // The song, the same in both.
  const std::string song =
      "  P @##[2]\n"
      "  P _.s1('The song')\n"
      "  V ~\n"
      "    strophe\n"
      "      L ,.q1(@|[23] ' ' 'This at last is bone of my bones')\n"
      "      L ,.q2('and flesh of my flesh;')\n"
      "    strophe\n"
      "      L ,.q1('she shall be called ' ,.add('Woman') ',')\n"
      "      L ,.q2(@|[24] ' ' 'because she was taken out of Man.')\n";
  // The footnote over three lines is one note of four segments.
  EXPECT_EQ(listed(import_usfm(data_file("genesis.usfm"))),
            "# lemma: 'GEN'\n"
            "  P _.h('Genesis')\n"
            "  P _.toc1('The First Book of Moses')\n"
            "  P _.mt1('Genesis')\n"
            "  P @##[1]\n"
            "  P _.s1('The Creation')\n"
            "  P @|[1] ' ' 'In the beginning God created the heavens and the earth.' "
            "^.f(,.fr('1.1') ' ' 'Or' ' ' 'when God began to create' ' ' 'the heavens.') ' ' "
            "@|[2] ' ' 'The earth was without form,' ^.x(,.xo('1.2:') ' ' 'Jer 4:23') ' and void.'\n" +
                song + "  P _.m('Therefore a man leaves his father.')\n");
  // Milestone verses with their end tags and container verses make the same
  // markers; a note's references carry their targets.
  EXPECT_EQ(listed(import_osis(data_file("genesis.osis.xml"))),
            "P =('A short book written for these tests')\n"
            "# lemma: 'Gen'\n"
            "  P _.h('Genesis')\n"
            "  P _.mt1('The First Book of Moses')\n"
            "  P @##[1]\n"
            "  P _.s1('The Creation')\n"
            "  P @|[1] ' ' 'In the beginning God created the heavens and the earth.' "
            "^.f(,.fr(@?>[Gen.1.1] '1.1') ' Or ' 'when God began to create' ' the heavens.') ' ' "
            "@|[2] ' ' 'The earth was without form,' ^.x(,.xo(@?>[Gen.1.2] '1.2:') ' ' ,.xo(@?>[Jer.4.23] 'Jer 4:23')) "
            "' and void.'\n" +
                song + "  P @|[25] ' ' 'And they were not ashamed.' ' ' @|[25b] ' ' 'Both of them.'\n");

  // Under a reference scheme each addresses verse 2:24 in its own spelling.
  for (const auto& [doc, code] : {std::pair{import_usfm(data_file("genesis.usfm")), "GEN"},
                                  std::pair{import_osis(data_file("genesis.osis.xml")), "Gen"}}) {
    ASSERT_TRUE(doc) << doc.error().message();
    auto read = *doc;
    usfm_books_vocabulary(read, "bcv");
    const std::string tree = listing::block_listing(read.blocks);
    const std::string book(code);
    EXPECT_NE(tree.find("L ,.q2(ms[bcv:" + book + ".2.24] ' ' 'because"), std::string::npos) << tree;
    EXPECT_NE(tree.find("P ms[bcv:" + book + ".1.1] ' ' 'In the beginning"), std::string::npos) << tree;
  }
}

TEST(ScriptureReferences, BookCodes) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"GEN 1:1-3", "Gen.1.1-Gen.1.3"},
      {"gen 1:1", "Gen.1.1"},
      {"GEN 1-2", "Gen.1-Gen.2"},
      {"GEN 1:1-2:4", "Gen.1.1-Gen.2.4"},
      {"GEN", "Gen"},
      {"XYZ 1:1", std::nullopt},
      {"GEN a:1", std::nullopt},
      {"GEN 1:1a", "Gen.1.1a"},
      {"  PSA   23 ", "Ps.23"},
      {"Dag 3:24-90", "DanGr.3.24-DanGr.3.90"},
      {"1sa 2 : 3 - 4 : 5", "1Sam.2.3-1Sam.4.5"},
      {"GEN -3", std::nullopt},
      {"GEN1", std::nullopt},
      {"GENX 1", std::nullopt},
      // Numbers stay texts: no size overflows.
      {"GEN 99999999999999999999:1", "Gen.99999999999999999999.1"},
      {"GEN 1:99999999999999999999-99999999999999999999",
       "Gen.1.99999999999999999999-Gen.1.99999999999999999999"},
  };
  for (const auto& [reference, expected] : rows) EXPECT_EQ(usfm_book_codes(reference), expected) << reference;

  std::string table;
  for (const UsfmBookCode& row : usfm_book_table()) {
    if (!table.empty()) table += ", ";
    table += std::string(row.usfm) + " " + std::string(row.osis);
  }
  EXPECT_EQ(usfm_book_table().size(), 87u);
  EXPECT_EQ(table,
            "GEN Gen, EXO Exod, LEV Lev, NUM Num, DEU Deut, JOS Josh, JDG Judg, RUT Ruth, 1SA 1Sam, 2SA 2Sam, 1KI 1Kgs, "
            "2KI 2Kgs, 1CH 1Chr, 2CH 2Chr, EZR Ezra, NEH Neh, EST Esth, JOB Job, PSA Ps, PRO Prov, ECC Eccl, SNG Song, "
            "ISA Isa, JER Jer, LAM Lam, EZK Ezek, DAN Dan, HOS Hos, JOL Joel, AMO Amos, OBA Obad, JON Jonah, MIC Mic, "
            "NAM Nah, HAB Hab, ZEP Zeph, HAG Hag, ZEC Zech, MAL Mal, MAT Matt, MRK Mark, LUK Luke, JHN John, ACT Acts, "
            "ROM Rom, 1CO 1Cor, 2CO 2Cor, GAL Gal, EPH Eph, PHP Phil, COL Col, 1TH 1Thess, 2TH 2Thess, 1TI 1Tim, "
            "2TI 2Tim, TIT Titus, PHM Phlm, HEB Heb, JAS Jas, 1PE 1Pet, 2PE 2Pet, 1JN 1John, 2JN 2John, 3JN 3John, "
            "JUD Jude, REV Rev, TOB Tob, JDT Jdt, ESG EsthGr, WIS Wis, SIR Sir, BAR Bar, LJE EpJer, S3Y PrAzar, "
            "SUS Sus, BEL Bel, 1MA 1Macc, 2MA 2Macc, 3MA 3Macc, 4MA 4Macc, 1ES 1Esd, 2ES 2Esd, MAN PrMan, PS2 AddPs, "
            "ODA Odes, PSS PssSol, DAG DanGr");
  // Every code is found in either letter case.
  for (const UsfmBookCode& row : usfm_book_table()) {
    EXPECT_EQ(usfm_book_codes(row.usfm), std::string(row.osis));
    EXPECT_EQ(usfm_book_codes(lowercase_text(row.usfm)), std::string(row.osis));
  }
}

GemsuDocument referenced(std::string_view usfm, std::string_view scheme = "bcv") {
  auto doc = import_usfm(usfm);
  EXPECT_TRUE(doc) << doc.error().message();
  if (!doc) return GemsuDocument{"gv-usfm", {}, std::nullopt};
  usfm_books_vocabulary(*doc, scheme);
  return std::move(*doc);
}

TEST(ScriptureReferences, MilestonesOfTheScheme) {
  const std::pair<std::string, std::string> rows[] = {
      {"\\id gen\n\\c 3\n\\v 16 For God", "# lemma: 'gen'\n  P ms[bcv:gen.3]\n  P ms[bcv:gen.3.16] ' ' 'For God'\n"},
      // A verse before the book's first chapter stays a verse mono.
      {"\\id gen\n\\v 1 x\n\\c 1\n\\v 2 y", "# lemma: 'gen'\n  P @|[1] ' ' 'x'\n  P ms[bcv:gen.1]\n  P ms[bcv:gen.1.2] ' ' 'y'\n"},
      // Each book starts with no chapter.
      {"\\id gen\n\\c 50\n\\id EXO\n\\v 1 x", "# lemma: 'gen'\n  P ms[bcv:gen.50]\n# lemma: 'EXO'\n  P @|[1] ' ' 'x'\n"},
      // Verses in poetry lines, phrases and notes.
      {"\\id psa\n\\c 23\n\\q1 \\v 1 The \\nd Lord\\nd*\n\\q2 \\add \\v 2 he\\add*",
       "# lemma: 'psa'\n  P ms[bcv:psa.23]\n  V ~\n    strophe\n      L ,.q1(ms[bcv:psa.23.1] ' ' 'The ' ,.nd('Lord'))\n"
       "      L ,.q2(,.add(ms[bcv:psa.23.2] ' ' 'he'))\n"},
  };
  for (const auto& [usfm, expected] : rows) EXPECT_EQ(milestones_of(referenced(usfm)), expected) << usfm;

  // A chapter with an empty number is no milestone and leaves the chapter as it was.
  GemsuDocument doc{"gv-usfm", {}, std::nullopt};
  BlockList book;
  book.push_back(GemsuBlock{GemsuBlock::Paragraph{{make_monosim("##", "2")}}});
  book.push_back(GemsuBlock{GemsuBlock::Paragraph{{make_monosim("##", "")}}});
  book.push_back(GemsuBlock{GemsuBlock::Paragraph{{make_monosim("|", "5"), make_monosim("|", "")}}});
  doc.blocks.push_back(usfm_book_block("gen", std::move(book)));
  usfm_books_vocabulary(doc, "bcv");
  EXPECT_EQ(milestones_of(doc), "# lemma: 'gen'\n  P ms[bcv:gen.2]\n  P @##[]\n  P ms[bcv:gen.2.5] @|[]\n");

  // Page and section milestones join the scheme only when it has none yet.
  auto paged = [](bool with_own) {
    GemsuDocument d{"gv-usfm", {}, std::nullopt};
    BlockList blocks;
    InlineList line{GemsuInline{GemsuInline::Milestone{"page", "4", {}}}, make_monosim("##", "1")};
    blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(line)}});
    InlineList section{GemsuInline{GemsuInline::Milestone{"section", "B", {}}}};
    if (with_own) section.push_back(GemsuInline{GemsuInline::Milestone{"bcv", "gen.9", {}}});
    blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{{scripture_phrase("add", std::move(section))}}});
    d.blocks.push_back(usfm_book_block("gen", std::move(blocks)));
    usfm_books_vocabulary(d, "bcv");
    return milestones_of(d);
  };
  EXPECT_EQ(paged(false), "# lemma: 'gen'\n  P ms[bcv:4].page ms[bcv:gen.1]\n  P ,.add(ms[bcv:B].section)\n");
  EXPECT_EQ(paged(true),
            "# lemma: 'gen'\n  P ms[page:4] ms[bcv:gen.1]\n  P ,.add(ms[section:B] ms[bcv:gen.9])\n");
}

}  // namespace
}  // namespace nilvo::gemsu
