// The LaTeX reader alone: a source file read into the reader's events and
// into the built model, the best of three, then the first 1/8, 1/4, 1/2 and
// all of it (cut at a blank line), and label-only sources of growing length;
// the time per byte stays flat when the reading is linear. Prints figures,
// asserts nothing; bench/latex_reader.py writes the source and runs it
// beside its peer.
//
//     nilvo-latex-bench FILE.tex

#include "bench/best_of.hpp"
#include "nilvo-text-latex/src/latex/latex.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using nilvo::bench::best_of_three;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nilvo-latex-bench FILE.tex\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) {
    std::fprintf(stderr, "nothing to read in %s\n", argv[1]);
    return 1;
  }
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::size_t events = 0;
  const double draft = best_of_three([&] { events = nilvo::read_document(text).value().size(); });
  std::size_t blocks = 0;
  const double model = best_of_three([&] { blocks = nilvo::latex_text(text).value().blocks.size(); });
  std::printf("%-28s %10.2f MB %10.4f s %9.1f MB/s  (%zu events)\n", "read_document", mb, draft, mb / draft, events);
  std::printf("%-28s %10.2f MB %10.4f s %9.1f MB/s  (%zu blocks)\n", "latex_text (draft + model)", mb, model,
              mb / model, blocks);
  std::printf("\ngrowth: read_document over a prefix of the source\n");
  for (const std::size_t part : {8, 4, 2, 1}) {
    std::size_t cut = text.size() / part;
    const std::size_t blank = text.rfind("\n\n", cut);
    if (part != 1 && blank != std::string::npos) cut = blank;
    const std::string prefix = text.substr(0, cut);
    const double seconds = best_of_three([&] { nilvo::read_document(prefix); });
    std::printf("%10zu bytes %10.4f s %8.2f ns/byte\n", prefix.size(), seconds, seconds * 1e9 / prefix.size());
  }
  // Labels between blank text: each asks whether the paragraph is still blank.
  std::printf("\ngrowth: lines of \\label{x} only\n");
  for (const std::size_t lines : {10000, 100000, 1000000}) {
    std::string labels;
    for (std::size_t at = 0; at < lines; ++at) labels += "\\label{x}\n";
    const double seconds = best_of_three([&] { nilvo::read_document(labels); });
    std::printf("%10zu bytes %10.4f s %8.2f ns/byte\n", labels.size(), seconds, seconds * 1e9 / labels.size());
  }
  return 0;
}
