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
  // USX lower-cases the book code; its note texts keep their own spacing.
  EXPECT_EQ(usx, with({{"'PSA'", "'psa'"},
                       {",.fr('1.1') ' ' 'Or' ' ' 'scoffers'", ",.fr('1.1') 'Or ' 'scoffers'"},
                       {",.xo('1.2') ' ' 'GEN 1:1'", ",.xo('1.2') 'GEN 1:1'"}}));
  // OSIS names the book by its OSIS name, lower-cased; a note's references
  // are "fr" or "xo" phrases with their targets.
  EXPECT_EQ(osis, with({{"'PSA'", "'ps'"},
                        {",.fr('1.1') ' ' 'Or' ' ' 'scoffers'", ",.fr(@?>[Ps.1.1] '1.1') ' Or scoffers'"},
                        {",.xo('1.2') ' ' 'GEN 1:1'", ",.xo(@?>[Ps.1.2] '1.2') ' ' ,.xo(@?>[Gen.1.1] 'GEN 1:1')"}}));
}

}  // namespace
}  // namespace nilvo::gemsu

namespace nilvo::gemsu {
namespace {

std::string milestones_of(const GemsuDocument& doc) { return listing::block_listing(doc.blocks); }

TEST(Scripture, ReferenceMilestonesThroughTheBooksVocabulary) {
  auto doc = import_usfm("\\id Genesis\n\\v 0 before\n\\c 3\n\\p\n\\v 16 For\n\\q1 \\add \\v 17 in\\add*\n\\id EXO\n\\c 1\n\\v 1 x");
  ASSERT_TRUE(doc) << doc.error().message();
  usfm_books_vocabulary(*doc, "bcv");
  // Book names go through the vocabulary's aliases; a verse before the first
  // chapter stays as it is; a verse inside a phrase is found.
  EXPECT_EQ(milestones_of(*doc),
            "# lemma: 'Genesis'\n  P @|[0] ' ' 'before'\n  P ms[bcv:gen.3]\n  P ms[bcv:gen.3.16] ' ' 'For'\n"
            "  V ~\n    strophe\n      L ,.q1(,.add(ms[bcv:gen.3.17] ' ' 'in'))\n"
            "# lemma: 'EXO'\n  P ms[bcv:exo.1]\n  P ms[bcv:exo.1.1] ' ' 'x'\n");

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
