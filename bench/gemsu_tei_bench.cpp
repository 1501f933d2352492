// The TEI text import over one body of 6 to 50 MB (the tests' letter division
// repeated), beside libxml2's parse of the same text into its tree as the
// floor (no peer reads TEI into this model). A flat time per MB shows linear
// growth. Prints figures, asserts nothing.
//
//     nilvo-gemsu-tei-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace g = nilvo::gemsu;

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/letter.xml");
  const std::string letter((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t a = letter.find("<div");
  const std::size_t b = letter.rfind("</div>") + 6;
  const std::string division = letter.substr(a, b - a) + "\n";
  for (std::size_t eighth : {1, 2, 4, 8}) {
    std::string text = "<TEI><text><body>\n";
    while (text.size() < megabytes * 1000000 * eighth / 8) text += division;
    text += "</body></text></TEI>\n";
    std::size_t blocks = 0;
    const double ours = nilvo::bench::best_of_three([&] {
      auto doc = g::import_tei(text);
      if (!doc) {
        std::fprintf(stderr, "%s\n", doc.error().message().c_str());
        std::exit(1);
      }
      blocks = doc->blocks.size();
    });
    const double peer = nilvo::bench::best_of_three([&] {
      xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
      xmlFreeDoc(doc);
    });
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("%6.1f MB: import %8.1f ms (%zu blocks, %.1f ms/MB), libxml2 tree %7.1f ms: %.2fx\n", mb, ours * 1e3,
                blocks, ours * 1e3 / mb, peer * 1e3, ours / peer);
  }
}
