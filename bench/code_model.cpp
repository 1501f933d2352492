// The code model alone: generated Python, C, JavaScript and Rust sources of
// 1, 10 and 50 MB parsed
// into their syntax tree (`parse_tree_sitter_uncached`, outside the lowering's
// clock), then lowered and indexed (`lower_syntax_tree`, `CodeModel::build`);
// the best of three each. The lowering's share is its time over the parse's
// (the goal: at most 1x), and the time per byte stays flat when both are
// linear; the last column is one `links` and one `backlinks` per call node,
// in nanoseconds each, beside the mean number of links each answer copies
// (the generated text repeats its names, so the lists grow with it), then one
// `node_path` per node in nanoseconds (flat when a node's place among its
// same-named siblings is known without a scan). Prints figures, asserts nothing.
//
//     nilvo-code-model-bench [MB...]

#include "bench/best_of.hpp"
#include "bench/source_texts.hpp"
#include "nilvo-code/src/lib/code_model.hpp"
#include "nilvo-code/src/lower/lower.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using nilvo::bench::best_of_three;
using nilvo::bench::best_of_three_kept;

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = nilvo::bench::sizes_in_mb(argc, argv);
  if (argc <= 1) sizes = {1, 10, 50};
  struct Language {
    std::string_view extension;
    nilvo::CodeLanguage language;
  };
  constexpr Language languages[] = {{"py", nilvo::CodeLanguage::Python},
                                    {"c", nilvo::CodeLanguage::C},
                                    {"js", nilvo::CodeLanguage::JavaScript},
                                    {"rs", nilvo::CodeLanguage::Rust}};
  std::printf("%4s %8s %10s %10s %9s %9s %10s %12s %12s %10s\n", "lang", "MB", "parse s", "lower s", "lower",
              "ns/byte", "nodes", "ns/lookup", "links/lookup", "ns/path");
  for (const auto& [extension, language] : languages) {
    for (const std::size_t mb : sizes) {
      const std::string text = nilvo::bench::source_text(extension, mb * 1000000);
      const double parse = best_of_three_kept([&] { return nilvo::parse_tree_sitter_uncached(text, extension); });
      auto tree = nilvo::parse_tree_sitter_uncached(text, extension);
      if (!tree) return 1;
      std::size_t nodes = 0;
      const double lower = best_of_three_kept([&] {
        auto model = nilvo::CodeModel::build(tree->source(), language, nilvo::lower_syntax_tree(*tree, language));
        nodes = model.nodes().size();
        return model;
      });
      const nilvo::CodeModel model =
          nilvo::CodeModel::build(tree->source(), language, nilvo::lower_syntax_tree(*tree, language));
      std::size_t asked = 0;
      std::size_t found = 0;
      const auto start = std::chrono::steady_clock::now();
      for (nilvo::NodeId id = 0; id < model.nodes().size(); ++id) {
        if (!model.nodes()[id].callee) continue;
        found += model.links(id).size() + model.backlinks(id).size();
        asked += 2;
      }
      const double lookups = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double per = asked == 0 ? 0.0 : 1.0 / static_cast<double>(asked);
      std::size_t path_bytes = 0;
      const auto paths_start = std::chrono::steady_clock::now();
      for (nilvo::NodeId id = 0; id < model.nodes().size(); ++id) path_bytes += model.node_path(id).size();
      const double paths = std::chrono::duration<double>(std::chrono::steady_clock::now() - paths_start).count();
      std::printf("%4s %8.1f %10.3f %10.3f %8.2fx %9.2f %10zu %12.1f %12.1f %10.1f\n", std::string(extension).c_str(),
                  text.size() / 1e6, parse, lower, lower / parse, lower * 1e9 / static_cast<double>(text.size()), nodes,
                  lookups * 1e9 * per, static_cast<double>(found) * per,
                  path_bytes == 0 ? 0.0 : paths * 1e9 / static_cast<double>(model.nodes().size()));
    }
  }
  return 0;
}
