// The gemsu reader over generated gv-prosa documents of 6.25 to 50 MB
// (parts, chapters and sections of paragraphs with inline sims, epigraphs,
// notes and deixeis), where a flat time per megabyte shows linear growth. No
// peer reads this format. Prints figures, asserts nothing.
//
//     nilvo-gemsu-parse-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "gemsu/src/parser/parser.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;

namespace {

std::string document(std::size_t bytes) {
  std::string text = "@@@!vendasorik@1.0\n\n";
  const char* const paragraph =
      "It was a @/ bright /@ cold day in @?.(april) April, and the clocks were @* striking *@ thirteen;\n"
      "see @^(n1) and @>(ch-1) for more, @(\"page:12\") then @\"\" words \"\"@ and \\@ plain text.\n\n";
  for (std::size_t chapter = 1; text.size() < bytes; ++chapter) {
    text += "@===(" + std::to_string(chapter) + ") Chapter " + std::to_string(chapter) + "\n\n";
    text += "@\"/\nAn epigraph line.\n/\"@ Someone\n\n";
    for (int section = 1; section <= 8; ++section) {
      text += "@#(" + std::to_string(section) + ") Section " + std::to_string(section) + "\n\n";
      for (int p = 0; p < 12; ++p) text += paragraph;
      text += "@^\nA note.\n^@(n1)\n\n#@\n\n";
    }
    text += "===@(ch-" + std::to_string(chapter) + ")\n\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  const std::string whole = document(megabytes * 1000000);
  for (std::size_t eighth : {1, 2, 4, 8}) {
    const std::string text = document(whole.size() * eighth / 8);
    std::size_t blocks = 0;
    const double took = nilvo::bench::best_of_three([&] {
      auto d = g::parse_document(text, "bench.gvx");
      if (!d) {
        std::fprintf(stderr, "%s\n", d.error().message().c_str());
        std::exit(1);
      }
      blocks = d->blocks.size();
    });
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("%6.2f MB (%zu top blocks): %8.1f ms, %.2f ms/MB, %.0f MB/s\n", mb, blocks, took * 1e3,
                took * 1e3 / mb, mb / took);
  }
}
