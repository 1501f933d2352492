/*
 * Builds each failure of the syntax-tree layer from a constant message table, a variant and its
 * field; a failed parse carries none.
 */
#include "nilvo-tree-sitter/src/error/tree_sitter_error.hpp"

namespace nilvo {

namespace {

// Rows follow the enumerator order. The Io row also marks its inner error as the cause, and the
// Language row quotes field 0, the extension.
constexpr VariantRow variants[] = {
    {.name = "Io", .message = "tree-sitter: {}", .inner = InnerRole::Cause},
    {.name = "Language", .message = "tree-sitter: no grammar for extension {}", .quoted = quoted_field(0)},
    {"Encoding", "tree-sitter: {}"},
    {"Parse", "tree-sitter: parse produced no tree"},
};

using V = TreeSitterError::Variant;

}  // namespace

TreeSitterError TreeSitterError::io(IoError error) { return {variants, V::Io, error_field(std::move(error))}; }
TreeSitterError TreeSitterError::language(std::string extension) {
  return {variants, V::Language, text_field(std::move(extension))};
}
TreeSitterError TreeSitterError::encoding(std::string message) {
  return {variants, V::Encoding, text_field(std::move(message))};
}
TreeSitterError TreeSitterError::parse() { return {variants, V::Parse, no_fields()}; }

}  // namespace nilvo
