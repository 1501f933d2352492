// gemsu's Word import beside `pandoc -f docx -t json`, over documents pandoc
// writes from generated Markdown of 62, 125, 250 and 500 pages (a page: a
// heading, four paragraphs of about a hundred words with emphasis, a link and
// a footnote, a bullet list and every fourth page a table). Ours is the best
// of three imports of the package's bytes; pandoc reads the file once per
// size, its output discarded. A flat time per page shows linear growth.
// Given a file instead, imports it alone (bench/docx_fields.py runs that).
// Prints figures, asserts nothing.
//
//     nilvo-gemsu-docx-bench [PAGES | FILE.docx]

#include "bench/best_of.hpp"
#include "gemsu/src/docx/docx.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace g = nilvo::gemsu;

namespace {

std::string page_markdown(std::size_t page) {
  const std::string n = std::to_string(page);
  std::string out = "# Chapter " + n + "\n\n";
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 8; ++s)
      out += "The *quick* reader of page " + n + " turns **twelve** leaves and counts them once more. ";
    out += "See [the site](http://example.org/" + n + ") for more[^n" + n + "x" + std::to_string(k) + "].\n\n";
  }
  out += "- first point of " + n + "\n- second point\n    - nested point\n\n";
  if (page % 4 == 0) out += "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n";
  for (int k = 0; k < 4; ++k) out += "[^n" + n + "x" + std::to_string(k) + "]: A note on page " + n + ".\n";
  return out + "\n";
}

}  // namespace

int import_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t blocks = 0;
  std::size_t entries = 0;
  const double ours = nilvo::bench::best_of_three([&] {
    auto document = g::import_docx(bytes);
    if (!document) {
      std::fprintf(stderr, "%s\n", document.error().message().c_str());
      std::exit(1);
    }
    blocks = document->blocks.size();
    if (const auto* bibliography = std::get_if<g::GemsuBlock::Englossis>(&document->blocks.back().node))
      entries = bibliography->blocks.size();
  });
  std::printf("import: %.4f s (%zu top blocks, %zu entries)\n", ours, blocks, entries);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]).ends_with(".docx")) return import_file(argv[1]);
  const std::size_t pages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  for (std::size_t eighth : {1, 2, 4, 8}) {
    const std::size_t count = pages * eighth / 8;
    std::string markdown;
    for (std::size_t page = 1; page <= count; ++page) markdown += page_markdown(page);
    const std::string md = "/tmp/nilvo-gemsu-docx-bench.md";
    const std::string docx = "/tmp/nilvo-gemsu-docx-bench.docx";
    std::ofstream(md) << markdown;
    if (std::system(("pandoc -f markdown -t docx -o " + docx + " " + md).c_str()) != 0) {
      std::fprintf(stderr, "pandoc could not write the document\n");
      return 1;
    }
    std::ifstream in(docx, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t blocks = 0;
    const double ours = nilvo::bench::best_of_three([&] {
      auto document = g::import_docx(bytes);
      if (!document) {
        std::fprintf(stderr, "%s\n", document.error().message().c_str());
        std::exit(1);
      }
      blocks = document->blocks.size();
    });
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("pandoc -f docx -t json " + docx + " > /dev/null").c_str());
    const std::chrono::duration<double> peer = std::chrono::steady_clock::now() - start;
    std::remove(md.c_str());
    std::remove(docx.c_str());
    std::printf("%4zu pages (%6.2f MB docx): gemsu %8.1f ms (%zu top blocks, %.3f ms/page), pandoc %9.1f ms%s: %.1fx faster\n",
                count, static_cast<double>(bytes.size()) / 1e6, ours * 1e3, blocks, ours * 1e3 / static_cast<double>(count),
                peer.count() * 1e3, status == 0 ? "" : " (failed)", peer.count() / ours);
  }
}
