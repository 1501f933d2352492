// The TEI dictionary import over generated dictionaries of 12,500 to 100,000
// entries (forms, pronunciation, grammar, etymology, two senses with a
// definition, an example, a translation equivalent and a usage label, a
// related entry, and every tenth headword a homograph pair; every entry
// identified, so each has an anchor), then the
// canonical form of the result; libxml2's tree parse of the same text as the
// floor (no peer reads TEI into this model). A flat time per entry shows
// linear growth. Prints figures, asserts nothing.
//
//     nilvo-gemsu-tei-dictionary-bench [ENTRIES]

#include "bench/best_of.hpp"
#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/kanonizo/kanonizo.hpp"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

std::string dictionary(std::size_t entries) {
  std::string text = "<TEI><teiHeader><fileDesc><titleStmt><title>Generated</title></titleStmt></fileDesc>"
                     "</teiHeader><text><body>\n";
  for (std::size_t k = 0; k < entries; ++k) {
    // Every tenth word comes twice: a homograph pair.
    const std::string word = "word" + std::to_string(k % 10 == 1 ? k - 1 : k);
    text += "<entry xml:id=\"e" + std::to_string(k) + "\"><form type=\"lemma\"><orth>" + word + "</orth><pron>w" + std::to_string(k) +
            "</pron></form><form type=\"inflected\"><orth>" + word +
            "s</orth></form><gramGrp><pos>n</pos><gen>f</gen></gramGrp><etym>From <mentioned>old" + word +
            "</mentioned>.</etym><sense><usg type=\"register\">formal</usg><def>The first meaning of " + word +
            ".</def><cit type=\"example\"><quote>A " + word + " in use.</quote><bibl>Tales</bibl></cit>"
            "<cit type=\"translation\"><quote xml:lang=\"fr\">mot" + std::to_string(k) +
            "</quote></cit></sense><sense><def>Another meaning.</def><sense><def>A narrower one.</def></sense>"
            "</sense><re><form><orth>stock" + std::to_string(k) + "</orth></form><sense><def>A stock of them.</def></sense>"
            "</re></entry>\n";
  }
  return text + "</body></text></TEI>\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t most = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  auto brudenswak = g::dialektos_by_name(".", "brudenswak");
  if (!brudenswak) {
    std::fprintf(stderr, "%s\n", brudenswak.error().message().c_str());
    return 1;
  }
  for (std::size_t eighth : {1, 2, 4, 8}) {
    const std::size_t entries = most * eighth / 8;
    const std::string text = dictionary(entries);
    std::size_t blocks = 0;
    const double ours = nilvo::bench::best_of_three([&] {
      auto doc = g::import_tei(text);
      if (!doc) {
        std::fprintf(stderr, "%s\n", doc.error().message().c_str());
        std::exit(1);
      }
      blocks = doc->blocks.size();
    });
    const double canonical = nilvo::bench::best_of_three([&] {
      auto doc = g::import_tei(text);
      if (auto done = doc ? g::canonicalize(*doc, *brudenswak, ".") : nilvo::gemsu::Result<void>(); !done) {
        std::fprintf(stderr, "%s\n", done.error().message().c_str());
        std::exit(1);
      }
    });
    const double peer = nilvo::bench::best_of_three([&] {
      xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                                    XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
      xmlFreeDoc(doc);
    });
    std::printf("%7zu entries (%5.1f MB): import %7.1f ms (%zu blocks, %.2f us/entry), with canonical form %7.1f ms,"
                " libxml2 tree %6.1f ms: %.2fx\n",
                entries, static_cast<double>(text.size()) / 1e6, ours * 1e3, blocks,
                ours * 1e6 / static_cast<double>(entries), canonical * 1e3, peer * 1e3, ours / peer);
  }
}
