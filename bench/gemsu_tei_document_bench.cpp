// The TEI document import with a line unit over generated texts of 2.5 to 20
// MB: a header, front matter, books of chapters whose line groups number
// their lines, paragraphs with page and section milestones and pointers into
// the bibliography, a table with spans and a gloss list per chapter, and a
// back whose listBibl holds 10,000 entries (biblStruct
// with analytic and monograph titles, authors, dates and page ranges).
// libxml2's tree parse of the same text is the floor (no peer reads TEI into
// this model). A flat time per MB shows linear growth. Prints figures,
// asserts nothing.
//
//     nilvo-gemsu-tei-document-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

constexpr std::size_t bibliography_entries = 10000;

std::string bibliography() {
  std::string text = "<back><listBibl>\n";
  for (std::size_t k = 0; k < bibliography_entries; ++k) {
    const std::string n = std::to_string(k);
    text += "<biblStruct xml:id=\"b" + n + "\"><analytic><title level=\"a\">On harbour " + n +
            "</title><author>Karl Vik</author><author>Ann Lund</author></analytic><monogr><title level=\"j\">"
            "Harbour Review</title><imprint><date when=\"" + std::to_string(1800 + k % 200) +
            "\"/><biblScope unit=\"pp\">" + n + "-" + std::to_string(k + 9) +
            "</biblScope></imprint></monogr></biblStruct>\n";
  }
  return text + "</listBibl></back>\n";
}

std::string document(std::size_t bytes) {
  const std::string back = bibliography();
  std::string text = "<TEI><teiHeader><fileDesc><titleStmt><title>Generated</title><author>Bench</author>"
                     "</titleStmt></fileDesc></teiHeader><text><front><docTitle><titlePart>Generated</titlePart>"
                     "</docTitle><docAuthor>Bench</docAuthor></front><body>\n";
  std::size_t page = 1;
  for (std::size_t book = 1; text.size() + back.size() < bytes; ++book) {
    text += "<div type=\"book\" n=\"" + std::to_string(book) + "\"><head>Book " + std::to_string(book) + "</head>\n";
    for (std::size_t chapter = 1; chapter <= 20 && text.size() + back.size() < bytes; ++chapter) {
      text += "<div type=\"chapter\"><head>Chapter " + std::to_string(chapter) + "</head>\n<lg>";
      for (std::size_t line = 1; line <= 30; ++line)
        text += "<l n=\"" + std::to_string(line) + "\">The ships came in on line " + std::to_string(line) + "</l>";
      text += "</lg>\n";
      for (std::size_t p = 0; p < 4; ++p, ++page)
        text += "<p><milestone ed=\"ed\" unit=\"page\" n=\"" + std::to_string(page) +
                "\"/>The harbour was busy, as <ref target=\"#b" + std::to_string(page % bibliography_entries) +
                "\">the review</ref> says; <hi>salt</hi> and timber came in.<milestone unit=\"section\" n=\"" +
                std::to_string(page) + ".2\"/> The rest is told elsewhere.</p>\n";
      text += "<table><head>Cargo</head><row role=\"label\"><cell>Ship</cell><cell cols=\"2\">Load</cell></row>"
              "<row><cell>Maria</cell><cell>salt</cell><cell rows=\"2\">timber</cell></row></table>\n"
              "<list type=\"gloss\"><label>salt</label><item>from the south</item><label>timber</label>"
              "<item>from the north</item></list>\n";
      text += "</div>\n";
    }
    text += "</div>\n";
  }
  return text + "</body>" + back + "</text></TEI>\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t most = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20) << 20;
  for (std::size_t eighth : {1, 2, 4, 8}) {
    const std::string text = document(most * eighth / 8);
    std::size_t blocks = 0;
    const double ours = nilvo::bench::best_of_three([&] {
      auto doc = g::import_tei_document(text, "line");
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
    const double megabytes = static_cast<double>(text.size()) / (1 << 20);
    std::printf("%5.1f MB: import %7.1f ms (%zu blocks, %.1f ms/MB), libxml2 tree %6.1f ms: %.2fx\n", megabytes,
                ours * 1e3, blocks, ours * 1e3 / megabytes, peer * 1e3, ours / peer);
  }
}
