/*
 * Makes a CodeError from a lower-level error or a plain text, by handing the shared row table, a
 * variant and the one moved field to the CatalogError constructor.
 */
#include "nilvo-code/src/error/error.hpp"

namespace nilvo {

namespace {

// The row order follows CodeError::Variant in the header. Each message has one placeholder,
// matching the single field each factory passes.
constexpr VariantRow code_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Io", .message = "code: {}"},
    {.name = "Language",
     .message = "code: the code model has no reading for extension {} (rs, py, js, mjs, cjs, jsx, c, h)",
     .quoted = quoted_field(0)},
    {.name = "Backend", .message = "{}", .inner = InnerRole::Transparent},
    {"Encoding", "code: {}"},
};

}  // namespace

CodeError CodeError::io(IoError error) { return {code_variants, Variant::Io, error_field(std::move(error))}; }
CodeError CodeError::language(std::string extension) {
  return {code_variants, Variant::Language, text_field(std::move(extension))};
}
CodeError CodeError::backend(TreeSitterError error) {
  return {code_variants, Variant::Backend, error_field(std::move(error))};
}
CodeError CodeError::encoding(std::string message) {
  return {code_variants, Variant::Encoding, text_field(std::move(message))};
}

}  // namespace nilvo
