#include "nilvo-text-djvu/src/error/djvu_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow text_djvu_variants[] = {
    // The inner text is shown in the message: a chain text must not repeat it.
    {.name = "Io", .message = "reading {}"},
    {"Parse", "not a DjVu document: {}"},
};

}  // namespace

DjvuError DjvuError::io(IoError error) { return {text_djvu_variants, Variant::Io, error_field(std::move(error))}; }
DjvuError DjvuError::parse(std::string message) {
  return {text_djvu_variants, Variant::Parse, text_field(std::move(message))};
}

}  // namespace nilvo
