// Page text of a PDF alone: the document loaded and every page's lines
// extracted, the best of three; the whole open through `pdf_text` (lines,
// outline, tree) with a walk over every line's text; then the first 1/8, 1/4,
// 1/2 and all pages;
// the time per page stays flat when the extraction is linear. Prints figures,
// asserts nothing; bench/pdf_lines.py writes the file and runs it beside its
// peer.
//
//     nilvo-pdf-lines-bench FILE.pdf

#include "bench/best_of.hpp"
#include "nilvo-text-pdf/src/lines/lines.hpp"
#include "nilvo-text-pdf/src/source/source.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using nilvo::bench::best_of_three;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nilvo-pdf-lines-bench FILE.pdf\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto document = nilvo::PdfDocument::load(bytes);
  if (!document) {
    std::fprintf(stderr, "%s does not load\n", argv[1]);
    return 1;
  }
  const auto pages = document->pages().value_or(std::vector<nilvo::PdfObjectId>{});
  // A file the extraction refuses has no figures: say why instead of timing it.
  if (auto first = nilvo::extract_pdf_lines(*document, pages); !first) {
    std::fprintf(stderr, "%s: %s\n", argv[1], first.error().c_str());
    return 1;
  }
  if (auto first = nilvo::pdf_text(bytes); !first) {
    std::fprintf(stderr, "%s does not open as text\n", argv[1]);
    return 1;
  }
  std::size_t lines = 0;
  const double whole = best_of_three([&] {
    auto again = nilvo::PdfDocument::load(bytes);
    lines = nilvo::extract_pdf_lines(*again, *again->pages())->size();
  });
  std::printf("load + extract_pdf_lines %8zu pages %10.4f s  (%zu lines)\n", pages.size(), whole, lines);
  std::size_t walked = 0;
  const double opened = best_of_three([&] {
    auto text = nilvo::pdf_text(bytes);
    walked = 0;
    for (nilvo::NodeId id = 0; id < text->nodes().size(); ++id)
      if (text->name_is(id, "line")) walked += text->default_value(id)->as_text().size();
  });
  std::printf("pdf_text + line walk     %8zu pages %10.4f s  (%zu bytes of text)\n", pages.size(), opened, walked);
  std::printf("\ngrowth: extract_pdf_lines over the first pages\n");
  for (const std::size_t part : {8, 4, 2, 1}) {
    const std::vector<nilvo::PdfObjectId> some(pages.begin(), pages.begin() + pages.size() / part);
    const double seconds = best_of_three([&] { nilvo::extract_pdf_lines(*document, some); });
    std::printf("%8zu pages %10.4f s %10.1f us/page\n", some.size(), seconds, seconds * 1e6 / some.size());
  }
  return 0;
}
