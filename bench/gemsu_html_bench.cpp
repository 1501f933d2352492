// gemsu's HTML import over real pages (the public pages of the tests'
// real-document folder, or the .html files of the folders given): the time
// of the whole import per page and in all, beside the HTML5 parser's own run
// over the same texts (the share of the import the parser takes). Prints
// figures, asserts nothing.
//
//     nilvo-gemsu-html-bench [folder...]

#include "bench/best_of.hpp"
#include "gemsu/src/endo/endo.hpp"
#if __has_include("nilvo-html5/src/sink/html_sink.hpp")
#include "nilvo-html5/src/sink/html_sink.hpp"
#define NILVO_BENCH_PARSER 1
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace g = nilvo::gemsu;

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> folders;
  for (int i = 1; i < argc; ++i) folders.emplace_back(argv[i]);
  if (folders.empty()) folders.emplace_back(std::string(NILVO_SOURCE_DIR) + "/nilvo-python/tests/cases/data/real/html");
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& folder : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
      if (entry.is_regular_file() && entry.path().extension() == ".html") {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        pages.emplace_back(entry.path().filename().string(), text.str());
      }
  }
  std::sort(pages.begin(), pages.end());
  double total = 0;
  double parser = 0;
  std::size_t bytes = 0;
  std::size_t refused = 0;
  for (const auto& [name, text] : pages) {
    bool read = true;
    // Ten imports per round: a page takes well under a millisecond.
    const double took = nilvo::bench::best_of_three([&] {
      for (int k = 0; k < 10; ++k) read = g::import_html(text).has_value();
    }) / 10;
    double parse = 0;
    double prepare = 0;
#ifdef NILVO_BENCH_PARSER
    parse = nilvo::bench::best_of_three([&] {
      for (int k = 0; k < 10; ++k) (void)nilvo::parse_html_into_sink(text);
    }) / 10;
    prepare = nilvo::bench::best_of_three([&] {
      for (int k = 0; k < 10; ++k) (void)nilvo::prepare_html_input(text);
    }) / 10;
#endif
    std::printf("%-48s %8zu bytes %9.3f ms import %9.3f ms parser (%.3f ms its input pass)%s\n", name.c_str(),
                text.size(), took * 1e3, parse * 1e3, prepare * 1e3, read ? "" : "  (refused)");
    total += took;
    parser += parse;
    bytes += text.size();
    refused += read ? 0 : 1;
  }
  std::printf("%zu pages, %.2f MB: import %.3f ms (%.1f MB/s), parser %.3f ms; %zu refused\n", pages.size(),
              static_cast<double>(bytes) / 1e6, total * 1e3, total > 0 ? static_cast<double>(bytes) / 1e6 / total : 0.0,
              parser * 1e3, refused);
  return 0;
}
