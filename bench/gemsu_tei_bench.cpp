// The TEI text import over bodies of 6 to 50 MB, each made by repeating the
// body of one of the tests' samples: a letter, a drama act (cast list,
// speeches in verse and prose, stage directions, a verse paragraph) and an
// apparatus-heavy edition page (readings, choices, names, pointers, notes,
// a citation and a figure). Beside it libxml2's parse of the same text into
// its tree as the floor (no peer reads TEI into this model). A flat time per
// MB shows linear growth. Prints figures, asserts nothing.
//
//     nilvo-gemsu-tei-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace g = nilvo::gemsu;

namespace {

// The samples repeat their identifiers; libxml2's reports of that are not wanted.
void quiet(void*, xmlErrorPtr) {}

// What stands between the sample's <body> and </body>.
std::string sample_body(const char* name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/" + name);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t a = text.find("<body>") + 6;
  const std::size_t b = text.rfind("</body>");
  if (a < 6 || b == std::string::npos || b < a) {
    std::fprintf(stderr, "no body in %s\n", name);
    std::exit(1);
  }
  return text.substr(a, b - a);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  xmlSetStructuredErrorFunc(nullptr, quiet);
  for (const char* name : {"letter.xml", "drama.xml", "edition.xml"}) {
    const std::string body = sample_body(name);
    // The edition's pointers reach its header's bibliography; keep one.
    const std::string back = "<back><listBibl><bibl xml:id='holm1901'>Holm</bibl></listBibl></back>";
    std::printf("%s\n", name);
    for (std::size_t eighth : {1, 2, 4, 8}) {
      std::string text = "<TEI><text><body>\n";
      while (text.size() < megabytes * 1000000 * eighth / 8) text += body;
      text += "</body>" + back + "</text></TEI>\n";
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
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                                      XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlFreeDoc(doc);
      });
      const double mb = static_cast<double>(text.size()) / 1e6;
      std::printf("%6.1f MB: import %8.1f ms (%zu blocks, %.1f ms/MB), libxml2 tree %7.1f ms: %.2fx\n", mb,
                  ours * 1e3, blocks, ours * 1e3 / mb, peer * 1e3, ours / peer);
    }
  }
}
