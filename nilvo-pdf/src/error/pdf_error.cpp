/*
 * Builds the error for bytes that are not a PDF, keeping the reader's own error as its cause.
 */
#include "nilvo-pdf/src/error/pdf_error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow variants[] = {
    {.name = "Parse", .message = "not a PDF: {}", .inner = InnerRole::Cause},
};

using V = PdfError::Variant;

}  // namespace

PdfError PdfError::parse(ClientError reader_error) {
  return {variants, V::Parse, error_field(std::move(reader_error))};
}

}  // namespace nilvo
