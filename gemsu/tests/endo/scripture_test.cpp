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
