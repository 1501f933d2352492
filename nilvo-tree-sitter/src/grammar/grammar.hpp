#pragma once

// The grammars compiled into this build and the extension keys each serves.
// Invariants: the table is fixed at build time; a key is matched exactly
// (callers lower-case it first).

#include <optional>
#include <string_view>

namespace nilvo {

// The language of the compiled-in grammar that serves the key ("c" for "h",
// "javascript" for "mjs"), or none. No grammar is compiled in yet, so every
// key answers none and source files are read by their content.
std::optional<std::string_view> tree_sitter_language_for(std::string_view key) noexcept;

}  // namespace nilvo
