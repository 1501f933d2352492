// gemsu's Markdown import beside `pandoc -f markdown -t native`, over one
// document made of pandoc's own README (the manual's opening, as Debian ships
// it) repeated to 2.5, 5, 10 and 20 MB. Ours is the best of three runs at
// each size; pandoc runs once per size up to PANDOC_MB (default 5: it holds
// about 0.65 GB per MB of input), from a file, its output discarded.
// Prints figures, asserts nothing.
//
//     nilvo-gemsu-markdown-bench [MEGABYTES] [PANDOC_MB]

#include "bench/best_of.hpp"
#include "bench/peer_command.hpp"
#include "gemsu/src/endo/endo.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace g = nilvo::gemsu;
using nilvo::bench::tool_output;

namespace {

std::size_t count_blocks(const g::BlockList& blocks) {
  std::size_t n = blocks.size();
  for (const g::GemsuBlock& b : blocks)
    if (const auto* sim = std::get_if<g::GemsuBlock::Simmere>(&b.node)) n += count_blocks(sim->grammata);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const double pandoc_mb = argc > 2 ? std::strtod(argv[2], nullptr) : 5.0;
  const std::string piece = tool_output("zcat /usr/share/doc/pandoc/README.md.gz");
  if (piece.empty()) {
    std::fprintf(stderr, "no pandoc README to repeat\n");
    return 1;
  }
  std::string whole;
  while (whole.size() < megabytes * 1000000) whole += piece + "\n";
  for (std::size_t eighth : {1, 2, 4, 8}) {
    const std::string text = whole.substr(0, whole.size() / piece.size() * eighth / 8 * piece.size());
    std::size_t blocks = 0;
    const double ours = nilvo::bench::best_of_three([&] {
      auto doc = g::import_markdown(text);
      blocks = doc ? count_blocks(doc->blocks) : 0;
    });
    const double mb = static_cast<double>(text.size()) / 1e6;
    if (mb > pandoc_mb + 0.01) {
      std::printf("%6.1f MB: gemsu %8.1f ms (%zu blocks, %.0f MB/s)\n", mb, ours * 1e3, blocks, mb / ours);
      continue;
    }
    const std::string path = "/tmp/nilvo-gemsu-markdown-bench.md";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("pandoc -f markdown -t native " + path + " > /dev/null").c_str());
    const std::chrono::duration<double> peer = std::chrono::steady_clock::now() - start;
    std::remove(path.c_str());
    std::printf("%6.1f MB: gemsu %8.1f ms (%zu blocks, %.0f MB/s), pandoc %9.1f ms%s: %.1fx faster\n", mb, ours * 1e3,
                blocks, mb / ours, peer.count() * 1e3, status == 0 ? "" : " (failed)", peer.count() / ours);
  }
}
