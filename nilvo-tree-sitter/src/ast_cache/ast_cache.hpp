#pragma once

// The on-disk cache of flattened syntax trees: one file per source text and
// grammar, DIR/ast/v1/LANGUAGE-FFFFFFFF/SS/S….nast, bound to the text by its
// SHA-256 digest and length and to the compiled-in grammar by a fingerprint
// of its tables. A file holds a fixed 124-byte header, the grammar ids of the
// kinds and fields the tree uses, seven varints per node (deltas in
// pre-order) and an FNV-1a 64 trailer. Used only while the calling thread has
// a cache directory set; nothing in the system sets one.
// Invariants: nothing here reports an error: a load that fails any check is
// a miss, a store that fails leaves no file behind; a file is read whole and
// trusted for nothing (every count, index and sum is checked before use, and
// no allocation exceeds what its size can justify); a file reaches its name
// only by a rename within its directory, so a reader sees none, the old or
// the complete new one; directories are made 0700 and files 0600, so only
// their owner can plant a tree; all state is per thread.

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-tree-sitter/src/grammar/grammar.hpp"
#include "nilvo-tree-sitter/src/lib/syntax_tree.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The versions the fingerprint names, the same for every language.
inline constexpr std::string_view ast_cache_grammar_versions =
    "tree-sitter=0.24.7;tree-sitter-c=0.23.4;tree-sitter-javascript=0.23.1;tree-sitter-python=0.23.6;"
    "tree-sitter-rust=0.23.3";

struct GrammarFingerprint {
  Sha256Digest digest{};  // of the fingerprint byte stream
  std::uint32_t abi_version = 0;
  std::uint32_t node_kind_count = 0;
  std::uint32_t field_count = 0;
  std::uint32_t parse_state_count = 0;
};

// The calling thread's cache directory; none until set.
std::optional<std::string> ast_cache_dir();
// Sets (or, with none, clears) it for the calling thread only.
void set_ast_cache_dir(std::optional<std::string> directory);

// The grammar's fingerprint, computed once per thread and language; null when
// it cannot be (no SHA-256), and the cache is then passed by.
std::shared_ptr<const GrammarFingerprint> ast_cache_key(std::uint16_t language_id, const Grammar& grammar);
// The fingerprint byte stream itself: the versions, the package version, then
// every named kind and field of the grammar with its id.
std::string grammar_fingerprint_bytes(const TSLanguage& language);

// Where the tree of a source lies; empty for a language id no grammar has.
std::string ast_cache_path(std::string_view directory, std::uint16_t language_id, const Sha256Digest& fingerprint,
                           std::string_view source_hex);
// 64 lower-case hexadecimal digits.
std::string hex_encode_digest(const Sha256Digest& digest);
// An unsigned LEB128 number at `cursor`, which it passes; none at the end of
// the data, for a value cut short, or for a tenth byte with its high bit set
// (of a tenth byte only bit 63 counts).
std::optional<std::uint64_t> read_leb128(std::span<const std::uint8_t> bytes, std::size_t& cursor);
// The standard 64-bit FNV-1a hash.
std::uint64_t fnv1a_64(std::string_view bytes) noexcept;

// The stored tree of the text, or none (a miss).
std::optional<std::vector<SyntaxNode>> ast_cache_load(std::string_view directory, std::uint16_t language_id,
                                                      const Grammar& grammar, const Sha256Digest& source_digest,
                                                      std::string_view text);
// The file's bytes for the tree, or none when a kind or field does not round-trip
// through the grammar or the order cannot be written as deltas.
std::optional<std::string> ast_cache_file_bytes(std::span<const SyntaxNode> nodes, std::uint16_t language_id,
                                                const Grammar& grammar, const Sha256Digest& source_digest,
                                                std::uint64_t source_length);
// Writes the tree's file through a temporary file and a rename; silent on failure.
void ast_cache_store(std::string_view directory, std::span<const SyntaxNode> nodes, std::uint16_t language_id,
                     const Grammar& grammar, const Sha256Digest& source_digest, std::uint64_t source_length);

}  // namespace nilvo
