#pragma once

// The grammars compiled into this build and the extension keys each serves:
// rs (Rust), py (Python), js, mjs, cjs and jsx (JavaScript), c and h (C).
// Invariants: the table is one constant array fixed at build time; a key is
// matched exactly, case included (callers that start from a path lower-case
// it first); every other key, the empty one included, has no grammar and the
// language id 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct TSLanguage;

namespace nilvo {

struct Grammar {
  std::string_view language;  // "rust", "python", "javascript", "c"
  std::uint16_t id = 0;       // 1 to 4, as the syntax-tree cache stores it
  // The grammar's constructor; the handle it gives is released after each use.
  const TSLanguage* (*make)() = nullptr;
};

// A grammar handle, released when it goes: one per use, none kept between calls.
struct GrammarRelease {
  void operator()(const TSLanguage* language) const noexcept;
};
using GrammarHandle = std::unique_ptr<const TSLanguage, GrammarRelease>;
GrammarHandle open_grammar(const Grammar& grammar);

// The grammar that serves the extension, or none.
const Grammar* grammar_for_extension(std::string_view extension) noexcept;
// The grammar of a language id (1 to 4), or none.
const Grammar* grammar_for_language_id(std::uint16_t id) noexcept;
// Its language id; 0 when no grammar serves the extension.
std::uint16_t language_id_for_extension(std::string_view extension) noexcept;
// The language of the grammar that serves the key ("c" for "h",
// "javascript" for "mjs"), or none.
std::optional<std::string_view> tree_sitter_language_for(std::string_view key) noexcept;

}  // namespace nilvo
