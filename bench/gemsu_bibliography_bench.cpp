// gemsu's BibTeX and JATS reference imports beside `pandoc -f bibtex -t
// csljson` and `pandoc -f jats -t json` on the same generated files: BibTeX
// files of 1,000 and 10,000 entries (articles and books, six or seven
// braced, quoted and numeric fields each) and JATS articles with 200 and
// 2,000 element citations. Ours is the best of three runs; pandoc runs once
// per file, its output discarded. The time per 1,000 entries shows whether
// the growth is linear. Prints figures, asserts nothing.
//
//     nilvo-gemsu-bibliography-bench [BIBTEX_ENTRIES] [JATS_REFERENCES]

#include "bench/best_of.hpp"
#include "bench/peer_command.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;
using nilvo::bench::timed_command;
using nilvo::bench::write_file;

namespace {

// Even entries are articles and odd ones books, so any two neighbours cover both field sets. The
// index goes into the key and the title, which keeps every key unique: doe0, roe1, doe2. The
// nested braces around DNA and the escaped umlaut make the reader handle more than flat values.
std::string bibtex_text(std::size_t entries) {
  std::string out;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    if (i % 2 == 0) {
      out += "@article{doe" + n + ",\n  author = {Doe, Jane and Roe, Richard and M{\\\"u}ller, Karl},\n"
             "  title = {The {DNA} story, part " + n + "},\n  journal = \"Journal of Tests\",\n"
             "  volume = " + std::to_string(i % 40 + 1) + ",\n  pages = {1--9},\n  year = 2001\n}\n\n";
    } else {
      out += "@book{roe" + n + ",\n  author = {Roe, Richard},\n  title = {A Book of Things " + n + "},\n"
             "  publisher = {Press},\n  address = {Ville},\n  edition = {2},\n  note = {Reprinted},\n"
             "  year = {1999}\n}\n\n";
    }
  }
  return out;
}

// The front matter and the one body paragraph are written once, so the size grows only with the
// references. Each gets its own id, from r0 up, and a volume that cycles from 1 to 40: reference
// 39 has 40, reference 40 has 1 again.
std::string jats_text(std::size_t references) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<article><front><article-meta><title-group>"
      "<article-title>On X</article-title></title-group><contrib-group><contrib contrib-type=\"author\">"
      "<name><surname>Doe</surname><given-names>Jane</given-names></name></contrib></contrib-group>"
      "</article-meta></front>\n<body><sec><title>Intro</title><p>As shown before.</p></sec></body>\n"
      "<back><ref-list>\n";
  for (std::size_t i = 0; i < references; ++i) {
    const std::string n = std::to_string(i);
    out += "<ref id=\"r" + n +
           "\"><element-citation publication-type=\"journal\"><person-group person-group-type=\"author\">"
           "<name><surname>Doe</surname><given-names>J</given-names></name>"
           "<name><surname>Roe</surname><given-names>R</given-names></name></person-group>"
           "<article-title>The story, part " + n + "</article-title><source>Journal of Tests</source>"
           "<year>2001</year><volume>" + std::to_string(i % 40 + 1) +
           "</volume><fpage>1</fpage><lpage>9</lpage></element-citation></ref>\n";
  }
  return out + "</ref-list></back></article>\n";
}

// Finds the entries in either shape of document, so that the printed count shows whether the
// import took in the whole file.
std::size_t entry_count(const g::GemsuDocument& document) {
  // Under this name the entries are the top-level blocks themselves.
  if (document.name == "fendoquestil") return document.blocks.size();
  // Must come before the call to back(), which is undefined on an empty list.
  if (document.blocks.empty()) return 0;
  // Otherwise the entries sit inside the last block, and blocks before it, such as body text, are
  // not counted. A last block of another kind counts as 0.
  const auto* bibliography = std::get_if<g::GemsuBlock::Englossis>(&document.blocks.back().node);
  return bibliography ? bibliography->blocks.size() : 0;
}

void row(const char* format, std::size_t count, const std::string& text, const std::string& peer,
         g::Result<g::GemsuDocument> (*import)(std::string_view)) {
  std::size_t entries = 0;
  // The document is returned so that the helper frees it outside the clock. A failed import is
  // still timed and shows up as 0 read.
  const double ours = nilvo::bench::best_of_three_kept([&] {
    auto document = import(text);
    entries = document ? entry_count(*document) : 0;
    return document;
  });
  // The format serves as both the row's label and the file's extension. The path goes into the
  // shell command unquoted, so it must stay free of spaces.
  const std::string path = std::string("/tmp/nilvo-gemsu-bibliography-bench.") + format;
  write_file(path, text);
  const nilvo::bench::CommandTime theirs = timed_command(peer + " " + path + " > /dev/null");
  std::remove(path.c_str());
  // The time per 1,000 divides by the entries asked for, not those read: 0.05 s for 10,000 entries
  // prints 5.000 ms.
  std::printf("%-6s %6zu entries (%5.1f MB): gemsu %8.2f ms (%zu read, %.3f ms per 1,000), pandoc %9.1f ms%s: "
              "%.0fx faster\n",
              format, count, static_cast<double>(text.size()) / 1e6, ours * 1e3, entries,
              ours * 1e3 * 1000.0 / static_cast<double>(count), theirs.seconds * 1e3, theirs.ok ? "" : " (failed)",
              theirs.seconds / ours);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bibtex_entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  const std::size_t jats_references = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
  // A tenth of the size runs first, so equal times per 1,000 in the two rows mean linear growth.
  for (const std::size_t count : {bibtex_entries / 10, bibtex_entries})
    row("bib", count, bibtex_text(count), "pandoc -f bibtex -t csljson", g::import_bibliography_entries);
  for (const std::size_t count : {jats_references / 10, jats_references})
    row("jats", count, jats_text(count), "pandoc -f jats -t json", g::import_jats);
}
