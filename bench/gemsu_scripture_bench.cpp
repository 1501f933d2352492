// The scripture imports over a whole Bible: the tests' song repeated into 66
// books of some 5 MB, in USFM, USX and OSIS, at a quarter, half and the whole.
// No peer reads scripture into this model, so it reports throughput; a flat
// time per MB shows linear growth. Prints figures, asserts nothing.
//
//     nilvo-gemsu-scripture-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace g = nilvo::gemsu;

namespace {

std::string data_file(const std::string& name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  const std::size_t b = text.rfind(to);
  return text.substr(a, b - a);
}

// A Bible of `books` books, each its chapters repeated to `bytes` in all.
std::string bible(std::size_t bytes, const std::function<std::string(int)>& book, const std::string& chapter,
                  const std::string& head, const std::string& tail) {
  std::string out = head;
  const std::size_t per_book = bytes / 66;
  for (int b = 0; b < 66; ++b) {
    out += book(b);
    const std::size_t start = out.size();
    while (out.size() - start < per_book) out += chapter;
    if (b < 65 && !tail.empty()) out += "</div>\n";
  }
  return out + tail;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5;
  const std::string usfm_chapter = between(data_file("song.usfm"), "\\c 1", "\\wj*") + "\\wj*\n";
  const std::string usx_chapter = between(data_file("song.usx"), "<chapter number", "<chapter eid") + "\n";
  const std::string osis_chapter = between(data_file("song.osis.xml"), "<chapter osisID", "</div>");
  struct Format {
    const char* name;
    std::function<std::string(std::size_t)> text;
    std::function<g::Result<g::GemsuDocument>(std::string_view)> import;
  };
  const Format formats[] = {
      {"USFM",
       [&](std::size_t bytes) {
         return bible(bytes, [](int b) { return "\\id B" + std::to_string(b) + "\n"; }, usfm_chapter, "", "");
       },
       g::import_usfm},
      {"USX",
       [&](std::size_t bytes) {
         return bible(bytes, [](int b) { return "<book code=\"B" + std::to_string(b) + "\" style=\"id\"/>\n"; },
                      usx_chapter, "<usx version=\"3.0\">\n", "") +
                "</usx>\n";
       },
       g::import_usx},
      {"OSIS",
       [&](std::size_t bytes) {
         return bible(bytes, [](int b) { return "<div type=\"book\" osisID=\"B" + std::to_string(b) + "\">\n"; },
                      osis_chapter, "<osis><osisText>\n", "</div>\n</osisText></osis>\n");
       },
       g::import_osis},
  };
  for (const Format& format : formats) {
    for (std::size_t quarter : {1, 2, 4}) {
      const std::string text = format.text(megabytes * 1000000 * quarter / 4);
      std::size_t books = 0;
      const double seconds = nilvo::bench::best_of_three([&] {
        auto doc = format.import(text);
        if (!doc) {
          std::fprintf(stderr, "%s: %s\n", format.name, doc.error().message().c_str());
          std::exit(1);
        }
        books = doc->blocks.size();
      });
      const double mb = static_cast<double>(text.size()) / 1e6;
      std::printf("%-4s %6.2f MB: %7.1f ms (%zu books, %.1f ms/MB, %.0f MB/s)\n", format.name, mb, seconds * 1e3, books,
                  seconds * 1e3 / mb, mb / seconds);
    }
  }
}
