/*
 * Builds the failures of the code model: each factory moves its argument into the error's single
 * field and pairs it with the static row table and the enumerator of its variant.
 */
#include "nilvo-code/src/error/code_error.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of the Variant enumerators, Io, Language, Backend, Encoding; keep both
// in step.
constexpr VariantRow variants[] = {
    {.name = "Io", .message = "code: {}", .inner = InnerRole::Cause},
    {.name = "Language",
     .message = "code: the code model has no reading for extension {} (rs, py, js, mjs, cjs, jsx, c, h)",
     .quoted = quoted_field(0)},
    {.name = "Backend", .message = "{}", .inner = InnerRole::Transparent},
    {"Encoding", "code: {}"},
};

using V = CodeError::Variant;

}  // namespace

CodeError CodeError::io(IoError error) { return {variants, V::Io, error_field(std::move(error))}; }
CodeError CodeError::language(std::string extension) {
  return {variants, V::Language, text_field(std::move(extension))};
}
CodeError CodeError::backend(TreeSitterError error) { return {variants, V::Backend, error_field(std::move(error))}; }
CodeError CodeError::encoding(std::string message) { return {variants, V::Encoding, text_field(std::move(message))}; }

}  // namespace nilvo
