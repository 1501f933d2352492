/*
 * Builds the four syntax-tree failures from one constant table of names and message patterns. Each
 * factory pairs the table with a variant and the field that fills the message's braces.
 */
#include "nilvo-tree-sitter/src/error/error.hpp"

namespace nilvo {

namespace {

// The rows stand in the order of the Variant enumerators; a new variant needs its row at the same
// position.
constexpr VariantRow tree_sitter_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Io", .message = "tree-sitter: {}"},
    {.name = "Language", .message = "tree-sitter: no grammar for extension {}", .quoted = quoted_field(0)},
    {"Encoding", "tree-sitter: {}"},
    {"Parse", "tree-sitter: parse produced no tree"},
};

}  // namespace

TreeSitterError TreeSitterError::io(IoError error) {
  return {tree_sitter_variants, Variant::Io, error_field(std::move(error))};
}
TreeSitterError TreeSitterError::language(std::string extension) {
  return {tree_sitter_variants, Variant::Language, text_field(std::move(extension))};
}
TreeSitterError TreeSitterError::encoding(std::string message) {
  return {tree_sitter_variants, Variant::Encoding, text_field(std::move(message))};
}
TreeSitterError TreeSitterError::parse() { return {tree_sitter_variants, Variant::Parse, no_fields()}; }

}  // namespace nilvo
