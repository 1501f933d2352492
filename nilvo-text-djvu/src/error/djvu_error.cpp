#include "nilvo-text-djvu/src/error/djvu_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Io", .message = "reading {}", .inner = InnerRole::Cause},
    {"Parse", "not a DjVu document: {}"},
};

using V = DjvuError::Variant;

}  // namespace

DjvuError DjvuError::io(IoError error) { return {variants, V::Io, error_field(std::move(error))}; }
DjvuError DjvuError::parse(std::string message) { return {variants, V::Parse, text_field(std::move(message))}; }

}  // namespace nilvo
