/*
 * Builds the Parse error from a one-row table that quotes the reader's error and marks it as the
 * cause.
 */
#include "nilvo-text-pdf/src/error/pdf_text_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Parse", .message = "not a PDF: {}", .inner = InnerRole::Cause},
};

using V = PdfTextError::Variant;

}  // namespace

PdfTextError PdfTextError::parse(ClientError reader_error) {
  return {variants, V::Parse, error_field(std::move(reader_error))};
}

}  // namespace nilvo
