#include "nilvo-tree-sitter/src/grammar/grammar.hpp"

#include <array>

namespace nilvo {

namespace {

struct GrammarKey {
  std::string_view key;
  std::string_view language;
};

// One row per extension key of a grammar linked into the build.
constexpr std::array<GrammarKey, 0> kCompiledGrammarKeys = {};

}  // namespace

std::optional<std::string_view> tree_sitter_language_for(std::string_view key) noexcept {
  for (const GrammarKey& row : kCompiledGrammarKeys)
    if (row.key == key) return row.language;
  return std::nullopt;
}

}  // namespace nilvo
