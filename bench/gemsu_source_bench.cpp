// The gemsu source over generated vendasorik documents of 2.5 to 10 MB
// (sections with onyms holding paragraphs with emphasis and deixis, and a
// flat root of paragraphs): opening (parse, canonical form, table), the
// parse alone as the floor, and the path of every node. A flat time per node
// shows linear growth. Prints figures, asserts nothing.
//
//     nilvo-gemsu-source-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "nilvo-gemsu/src/adapter/adapter.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Sections of ten paragraphs, each paragraph pointing at an earlier section.
std::string sectioned(std::size_t bytes) {
  std::string text = "@@@!vendasorik\n";
  for (std::size_t s = 0; text.size() < bytes; ++s) {
    text += "@# Section " + std::to_string(s) + "\n";
    for (int p = 0; p < 10; ++p) {
      text += "Some words of paragraph " + std::to_string(p) + " with @/ emphasis /@ and @* strong *@ text, see @#(s" +
              std::to_string(s / 2) + ") for more.\n\n";
    }
    text += "#@(s" + std::to_string(s) + ")\n\n";
  }
  return text;
}

// One root of paragraphs only.
std::string flat(std::size_t paragraphs) {
  std::string text = "@@@!vendasorik\n";
  for (std::size_t p = 0; p < paragraphs; ++p) text += "Paragraph " + std::to_string(p) + " of the flat root.\n\n";
  return text;
}

void measure(const char* what, const std::string& text) {
  std::size_t nodes = 0;
  std::size_t path_bytes = 0;
  const double parse = nilvo::bench::best_of_three([&] {
    auto parsed = nilvo::gemsu::parse_gemsu_text(text, "<memory>.gvx");
    if (!parsed) std::exit(1);
  });
  const double open = nilvo::bench::best_of_three_kept([&] {
    auto source = nilvo::open_gemsu(text, "");
    if (!source) {
      std::string message;
      source.error().display(message);
      std::fprintf(stderr, "%s\n", message.c_str());
      std::exit(1);
    }
    nodes = source->node_count();
    return std::move(*source);
  });
  auto source = nilvo::open_gemsu(text, "");
  const double paths = nilvo::bench::best_of_three([&] {
    path_bytes = 0;
    for (nilvo::NodeId id = 0; id < source->node_count(); ++id) path_bytes += nilvo::gemsu_node_path(*source, id).size();
  });
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%-10s %5.1f MB %8zu nodes: open %7.1f ms (parse %6.1f ms, %.0f ns/node), every path %6.1f ms "
              "(%.0f ns/node, %zu bytes)\n",
              what, mb, nodes, open * 1e3, parse * 1e3, open * 1e9 / static_cast<double>(nodes), paths * 1e3,
              paths * 1e9 / static_cast<double>(nodes), path_bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  for (std::size_t quarter : {1, 2, 4}) measure("sections", sectioned(megabytes * 1000000 * quarter / 4));
  for (std::size_t paragraphs : {25000, 50000, 100000}) measure("flat", flat(paragraphs));
}
