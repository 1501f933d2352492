// The syntax-tree cache alone: generated Python and C sources of 1, 10 and
// 100 MB, parsed by `parse_tree_sitter_uncached` (the parse a hit replaces)
// and loaded by `parse_tree_sitter` from a cache file stored first, in a
// temporary cache directory; the best of three each (the tree each gives is
// freed outside the clock). The goal: a hit costs at most 0.25x the parse,
// and both grow linearly. Prints figures, asserts nothing.
//
//     nilvo-ast-cache-bench [MB...]

#include "bench/best_of.hpp"
#include "bench/source_texts.hpp"
#include "nilvo-tree-sitter/src/ast_cache/ast_cache.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

using nilvo::bench::best_of_three_kept;

int main(int argc, char** argv) {
  const std::vector<std::size_t> sizes = nilvo::bench::sizes_in_mb(argc, argv);
  const auto directory = std::filesystem::temp_directory_path() / ("nilvo-ast-cache-bench-" + std::to_string(::getpid()));
  std::printf("%-8s %8s %12s %12s %8s %12s %9s\n", "language", "MB", "parse s", "hit s", "ratio", "file MB", "ns/byte");
  for (const char* extension : {"py", "c"}) {
    const nilvo::Grammar& grammar = *nilvo::grammar_for_extension(extension);
    for (const std::size_t mb : sizes) {
      const std::string text = nilvo::bench::source_text(extension, mb * 1000000);
      nilvo::set_ast_cache_dir(std::nullopt);
      const double parse = best_of_three_kept([&] { return nilvo::parse_tree_sitter_uncached(text, extension); });
      nilvo::set_ast_cache_dir(directory.string());
      (void)nilvo::parse_tree_sitter(text, extension);  // the store
      const double hit = best_of_three_kept([&] { return nilvo::parse_tree_sitter(text, extension); });
      const auto fingerprint = nilvo::ast_cache_key(grammar.id, grammar);
      const std::string path = nilvo::ast_cache_path(directory.string(), grammar.id, fingerprint->digest,
                                                     nilvo::hex_encode_digest(nilvo::sha256_digest(text).value()));
      std::error_code error;
      const double file_mb = static_cast<double>(std::filesystem::file_size(path, error)) / 1e6;
      std::printf("%-8s %8.1f %12.3f %12.3f %7.2fx %12.1f %9.2f\n", grammar.language.data(), text.size() / 1e6, parse,
                  hit, hit / parse, file_mb, hit * 1e9 / static_cast<double>(text.size()));
      std::filesystem::remove_all(directory, error);
    }
  }
  nilvo::set_ast_cache_dir(std::nullopt);
  return 0;
}
