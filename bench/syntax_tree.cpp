// Syntax trees alone: generated Python and C sources of 1, 10 and 100 MB,
// parsed by the runtime with nothing else (`ts_parser_parse_string`, the
// peer a user would pick), then through `parse_tree_sitter_uncached`, which
// parses and flattens into the node list (the list it gives freed outside the
// clock, as the caller keeps it); the best of three each. The
// flattening's share is the difference over the plain parse (the goal: at
// most 0.5x), and the time per byte stays flat when both are linear. Prints
// figures, asserts nothing.
//
//     nilvo-syntax-tree-bench [MB...]

#include "bench/best_of.hpp"
#include "bench/source_texts.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include <tree_sitter/api.h>

#include <cstdio>
#include <string>
#include <vector>

using nilvo::bench::best_of_three;
using nilvo::bench::best_of_three_kept;

namespace {

// The runtime's own parse, its tree freed, nothing kept.
void plain_parse(const std::string& text, const nilvo::Grammar& grammar) {
  const TSLanguage* language = grammar.make();
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, language);
  TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
  ts_tree_delete(tree);
  ts_parser_delete(parser);
  ts_language_delete(language);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::size_t> sizes = nilvo::bench::sizes_in_mb(argc, argv);
  std::printf("%-8s %8s %12s %12s %10s %9s %12s\n", "language", "MB", "runtime s", "ours s", "flatten", "ns/byte",
              "nodes");
  for (const char* extension : {"py", "c"}) {
    const nilvo::Grammar& grammar = *nilvo::grammar_for_extension(extension);
    for (const std::size_t mb : sizes) {
      const std::string text = nilvo::bench::source_text(extension, mb * 1000000);
      const double runtime = best_of_three([&] { plain_parse(text, grammar); });
      std::size_t nodes = 0;
      const double ours = best_of_three_kept([&] {
        auto tree = nilvo::parse_tree_sitter_uncached(text, extension);
        nodes = tree ? tree->nodes().size() : 0;
        return tree;
      });
      std::printf("%-8s %8.1f %12.3f %12.3f %9.2fx %9.2f %12zu\n", grammar.language.data(), text.size() / 1e6, runtime,
                  ours, (ours - runtime) / runtime, ours * 1e9 / static_cast<double>(text.size()), nodes);
    }
  }
  return 0;
}
