/*
 * Maps file extensions and language ids to grammars by scanning one small constant table. The
 * lookups return pointers into that table, which callers must not free, while open_grammar makes a
 * new handle that its owner releases.
 */
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"

#include <tree_sitter/api.h>

#include <array>

extern "C" {
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_c(void);
}

namespace nilvo {

namespace {

struct GrammarKey {
  std::string_view key;
  Grammar grammar;
};

constexpr Grammar rust{"rust", 1, tree_sitter_rust};
constexpr Grammar python{"python", 2, tree_sitter_python};
constexpr Grammar javascript{"javascript", 3, tree_sitter_javascript};
constexpr Grammar c{"c", 4, tree_sitter_c};

// Each row holds its own copy of the grammar, so "js" and "jsx" give different addresses with the
// same id 3: compare ids, not pointers.
constexpr std::array<GrammarKey, 8> grammar_keys = {{
    {"rs", rust},
    {"py", python},
    {"js", javascript},
    {"mjs", javascript},
    {"cjs", javascript},
    {"jsx", javascript},
    {"c", c},
    {"h", c},
}};

}  // namespace

void GrammarRelease::operator()(const TSLanguage* language) const noexcept { ts_language_delete(language); }

GrammarHandle open_grammar(const Grammar& grammar) { return GrammarHandle(grammar.make()); }

const Grammar* grammar_for_extension(std::string_view extension) noexcept {
  for (const GrammarKey& row : grammar_keys)
    if (row.key == extension) return &row.grammar;
  return nullptr;
}

// Several rows may share an id, and the first wins: 3 gives the "js" row. Zero is refused
// outright, as it stands for no grammar.
const Grammar* grammar_for_language_id(std::uint16_t id) noexcept {
  for (const GrammarKey& row : grammar_keys)
    if (row.grammar.id == id && id != 0) return &row.grammar;
  return nullptr;
}

std::uint16_t language_id_for_extension(std::string_view extension) noexcept {
  const Grammar* grammar = grammar_for_extension(extension);
  return grammar == nullptr ? 0 : grammar->id;
}

std::optional<std::string_view> tree_sitter_language_for(std::string_view key) noexcept {
  const Grammar* grammar = grammar_for_extension(key);
  if (grammar == nullptr) return std::nullopt;
  return grammar->language;
}

}  // namespace nilvo
