// The scripture imports over a generated Bible: the tests' short Genesis
// (USFM, OSIS) and song (USX) repeated into books of some 60 KB, from one
// book to 66 (about 4 MB), beside the TEI import of a text of the same size
// (the shared frame's figure). No peer reads scripture into this model, so it
// reports throughput; a flat time per MB from 1 to 66 books shows linear
// growth. Prints figures, asserts nothing.
//
//     nilvo-gemsu-scripture-bench [KILOBYTES_PER_BOOK [FORMAT]]

#include "bench/best_of.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace g = nilvo::gemsu;

namespace {

// Reads a whole fixture from the source tree named by NILVO_SOURCE_DIR. The stream is not checked,
// so a file that fails to open comes back as an empty string, which `between` then reports as a
// changed fixture.
std::string data_file(const std::string& name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/gemsu/tests/endo/data/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// From the first `from` to the first `to` after it.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  // When `from` is missing, `a` is npos and this search also yields npos, so the one test below
  // covers both marks.
  const std::size_t b = text.find(to, a);
  if (a == std::string::npos || b == std::string::npos) {
    std::fprintf(stderr, "fixture changed: %s\n", from.c_str());
    std::exit(1);
  }
  // The piece starts with `from` and stops just before `to`, so a caller must supply any closing
  // text that `to` stood for.
  return text.substr(a, b - a);
}

// One importer with the pieces of its input. `bible` joins them as head, then for each book its
// start, repeated chapters and `book_end`, then tail; pieces a syntax has no use for stay empty.
struct Format {
  const char* name;
  std::string head;
  std::function<std::string(int)> book;  // a book's start
  std::string chapter;
  std::string book_end;
  std::string tail;
  std::function<g::Result<g::GemsuDocument>(std::string_view)> import;

  std::string bible(int books, std::size_t per_book) const {
    std::string out = head;
    for (int b = 0; b < books; ++b) {
      out += book(b);
      // Measured after the book's start, so `per_book` bounds the chapters alone. Chapters are
      // added whole: with 60000 wanted and a 7000-byte chapter, nine go in, making 63000.
      const std::size_t start = out.size();
      while (out.size() - start < per_book) out += chapter;
      out += book_end;
    }
    return out + tail;
  }
};

// The blocks and inlines of a tree: what an import builds per MB.
std::size_t count_nodes(const g::InlineList& inlines);
// Counts a block as one, plus what its kind holds; kinds not tested here count one without their
// content. A paragraph of two inlines, one a Simmere with a single inline in its grammata, gives 1
// + 2 + 1 = 4.
std::size_t count_nodes(const g::BlockList& blocks) {
  std::size_t n = 0;
  for (const g::GemsuBlock& block : blocks) {
    ++n;
    if (const auto* p = std::get_if<g::GemsuBlock::Paragraph>(&block.node)) n += count_nodes(p->inlines);
    if (const auto* s = std::get_if<g::GemsuBlock::Simmere>(&block.node)) n += count_nodes(s->lemma) + count_nodes(s->grammata);
    // Strophes and lines add nothing themselves; only the inlines within the lines count.
    if (const auto* v = std::get_if<g::GemsuBlock::Stichoi>(&block.node))
      for (const auto& strophe : v->strophes)
        for (const auto& line : strophe) n += count_nodes(line);
    if (const auto* d = std::get_if<g::GemsuBlock::Diaphane>(&block.node)) n += count_nodes(d->blocks);
    if (const auto* e = std::get_if<g::GemsuBlock::Englossis>(&block.node)) n += count_nodes(e->blocks);
  }
  return n;
}
std::size_t count_nodes(const g::InlineList& inlines) {
  std::size_t n = 0;
  for (const g::GemsuInline& node : inlines) {
    ++n;
    if (const auto* s = std::get_if<g::GemsuInline::Simmere>(&node.node)) n += count_nodes(s->grammata);
    if (const auto* d = std::get_if<g::GemsuInline::Diaphane>(&node.node)) n += count_nodes(d->inlines);
  }
  return n;
}

// Scripture and TEI both go through here, so the timed work is alike: the import, the node count
// and the release of the tree. A failed import ends the whole run with status 1.
double time_import(const char* name, const std::function<g::Result<g::GemsuDocument>(std::string_view)>& import,
                   const std::string& text, std::size_t& blocks, std::size_t& nodes) {
  return nilvo::bench::best_of_three([&] {
    auto doc = import(text);
    if (!doc) {
      std::fprintf(stderr, "%s: %s\n", name, doc.error().message().c_str());
      std::exit(1);
    }
    blocks = doc->blocks.size();
    nodes = count_nodes(doc->blocks);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t per_book = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60) * 1000;
  const std::string usfm = data_file("genesis.usfm");
  const std::string osis = data_file("genesis.osis.xml");
  const std::string usx = data_file("song.usx");
  // Chapter text is cut from the fixtures and repeated unchanged; only the book's start varies,
  // B0, B1 and so on.
  const Format formats[] = {
      {"USFM", "", [](int b) { return "\\id B" + std::to_string(b) + "\n"; }, usfm.substr(usfm.find("\\c 1")), "", "",
       g::import_usfm},
      {"OSIS", "<osis><osisText>\n",
       [](int b) { return "<div type=\"book\" osisID=\"B" + std::to_string(b) + "\">\n"; },
       between(osis, "<chapter osisID=\"Gen.1\"", "      </div>\n    </div>"), "</div>\n", "</osisText></osis>\n",
       g::import_osis},
      {"USX", "<usx version=\"3.0\">\n",
       [](int b) { return "<book code=\"B" + std::to_string(b) + "\" style=\"id\"/>\n"; },
       between(usx, "<chapter number", "<chapter eid") + "\n", "", "</usx>\n", g::import_usx},
  };
  // The TEI text the same size as the whole Bible of each format.
  const std::string letter = data_file("letter.xml");
  // The 6 is the length of the last closing tag, which keeps that tag in the cut.
  const std::string division = letter.substr(letter.find("<div"), letter.rfind("</div>") + 6 - letter.find("<div")) + "\n";
  // Must match a format's name exactly, capitals included; an unknown name prints nothing.
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Format& format : formats) {
    if (!only.empty() && only != format.name) continue;
    double whole = 0;
    std::size_t bytes = 0;
    std::size_t whole_nodes = 0;
    for (int books : {1, 8, 33, 66}) {
      const std::string text = format.bible(books, per_book);
      std::size_t blocks = 0;
      std::size_t nodes = 0;
      const double seconds = time_import(format.name, format.import, text, blocks, nodes);
      const double mb = static_cast<double>(text.size()) / 1e6;
      std::printf("%-4s %2d books %6.2f MB: %7.1f ms (%zu books, %.1f ms/MB, %.0f MB/s, %.0f k nodes/MB)\n", format.name,
                  books, mb, seconds * 1e3, blocks, seconds * 1e3 / mb, mb / seconds, nodes / mb / 1e3);
      // Overwritten on each pass, so after the loop these hold the 66-book figures that the TEI
      // comparison uses.
      whole = seconds;
      bytes = text.size();
      whole_nodes = nodes;
    }
    // The 21 is the length of the closing tags and newline added after the loop, so the finished
    // text reaches `bytes` and passes it by less than one division.
    std::string tei = "<TEI><text><body>\n";
    while (tei.size() + 21 < bytes) tei += division;
    tei += "</body></text></TEI>\n";
    std::size_t blocks = 0;
    std::size_t tei_nodes = 0;
    const double seconds = time_import("TEI", g::import_tei, tei, blocks, tei_nodes);
    const double tei_mb = static_cast<double>(tei.size()) / 1e6;
    // The ratios compare seconds per byte and per node, which evens out the small size difference.
    // At equal sizes, 0.08 s against 0.04 s prints 2.00x per MB, but 1.00x per node if scripture
    // built twice as many nodes.
    std::printf(
        "     TEI of the same size %6.2f MB: %7.1f ms (%.1f ms/MB, %.0f k nodes/MB); %s takes %.2fx TEI's time per MB, "
        "%.2fx per node\n",
        tei_mb, seconds * 1e3, seconds * 1e3 / tei_mb, tei_nodes / tei_mb / 1e3, format.name,
        (whole / bytes) / (seconds / tei.size()), (whole / whole_nodes) / (seconds / tei_nodes));
  }
}
