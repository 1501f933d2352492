// The gemsu source over generated vendasorik documents of 2.5 to 10 MB
// (sections with onyms holding paragraphs with emphasis and deixis, and a
// flat root of 25,000 to 200,000 paragraphs): opening (parse, canonical
// form, table), the parse alone as the floor, the table's walk alone, and
// the path of every node. A flat time per node
// shows linear growth. Prints figures, asserts nothing.
//
//     nilvo-gemsu-source-bench [MEGABYTES]

#include "bench/best_of.hpp"
#include "nilvo-gemsu/src/adapter/adapter.hpp"

#include "gemsu/src/kanonizo/kanonizo.hpp"

#include <algorithm>
#include <chrono>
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
  // The table's own share: the walk over a document already canonical.
  double build = 1e300;
  const auto definition = nilvo::gemsu::dialektos_by_name("", "vendasorik");
  for (int round = 0; round < 3; ++round) {
    auto parsed = nilvo::gemsu::parse_document(text, "<memory>.gvx");
    if (!parsed || !nilvo::gemsu::canonicalize(*parsed, *definition, "")) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    auto built = nilvo::build_gemsu_tree(std::move(*parsed), *definition, "");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    build = std::min(build, took.count());
  }
  auto source = nilvo::open_gemsu(text, "");
  const double paths = nilvo::bench::best_of_three([&] {
    path_bytes = 0;
    for (nilvo::NodeId id = 0; id < source->node_count(); ++id) path_bytes += nilvo::gemsu_node_path(*source, id).size();
  });
  const double mb = static_cast<double>(text.size()) / 1e6;
  const double n = static_cast<double>(nodes);
  std::printf("%-8s %5.1f MB %7zu nodes: open %6.1f ms (%4.0f ns/node; parse %6.1f, table %5.1f ms = %3.0f ns/node), "
              "every path %5.1f ms (%3.0f ns/node, %zu bytes)\n",
              what, mb, nodes, open * 1e3, open * 1e9 / n, parse * 1e3, build * 1e3, build * 1e9 / n, paths * 1e3,
              paths * 1e9 / n, path_bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  for (std::size_t quarter : {1, 2, 4}) measure("sections", sectioned(megabytes * 1000000 * quarter / 4));
  for (std::size_t paragraphs : {25000, 50000, 100000, 200000}) measure("flat", flat(paragraphs));
}
