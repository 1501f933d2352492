// gemsu's XML reader beside libxml2's SAX parser, over one document made of
// pandoc's JATS body repeated to 12.5, 25, 50 and 100 MB (pandoc writes the
// piece; the bench repeats it inside one root). libxml2 runs with handlers
// that only count, so both sides cut the text into events and decode it.
// Prints figures, asserts nothing.
//
//     nilvo-gemsu-xml-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "bench/peer_command.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;
using nilvo::bench::tool_output;

namespace {

std::string body_piece() {
  const std::string markdown =
      "# A section & more\\n\\nA *para* with `code < x`, **strong** text and a [link](http://e.org/?a=1&b=2).\\n\\n"
      "> A quotation that runs for a while, with words.\\n\\n1. one\\n2. two\\n\\n| a | b |\\n|---|---|\\n| 1 | 2 |\\n\\n"
      "Some more text with a note.[^1]\\n\\n[^1]: The note.\\n";
  const std::string jats = tool_output("printf '" + markdown + "' | pandoc -f markdown -t jats");
  return jats;
}

std::size_t counted = 0;
void count_start(void*, const xmlChar*, const xmlChar**) { ++counted; }
void count_end(void*, const xmlChar*) { ++counted; }
void count_text(void*, const xmlChar*, int) { ++counted; }

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::string piece = body_piece();
  if (piece.empty()) {
    std::fprintf(stderr, "pandoc wrote nothing\n");
    return 1;
  }
  std::string whole = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<article><body>\n";
  while (whole.size() < megabytes * 1000000) whole += piece;
  whole += "</body></article>\n";
  xmlSubstituteEntitiesDefault(1);
  for (std::size_t eighth : {1, 2, 4, 8}) {
    std::string text = whole.substr(0, whole.size() * eighth / 8);
    text = text.substr(0, text.rfind(piece.substr(0, 20)));
    text += "</body></article>\n";
    std::size_t events = 0;
    const double ours = nilvo::bench::best_of_three([&] {
      auto list = g::parse_xml_tree(text);
      events = list ? list->size() : 0;
    });
    xmlSAXHandler handler{};
    handler.startElement = count_start;
    handler.endElement = count_end;
    handler.characters = count_text;
    const double peer = nilvo::bench::best_of_three([&] {
      counted = 0;
      xmlSAXUserParseMemory(&handler, nullptr, text.data(), static_cast<int>(text.size()));
    });
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("%7.1f MB: gemsu %8.1f ms (%zu events), libxml2 SAX %8.1f ms (%zu callbacks): %.2fx libxml2's time\n",
                mb, ours * 1e3, events, peer * 1e3, counted, ours / peer);
  }
}
