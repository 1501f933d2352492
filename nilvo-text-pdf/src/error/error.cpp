#include "nilvo-text-pdf/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow text_pdf_variants[] = {
    {.name = "Parse", .message = "not a PDF: {}", .inner = InnerRole::Cause},
};

}  // namespace

PdfTextError PdfTextError::parse(ClientError reader_error) {
  return {text_pdf_variants, Variant::Parse, error_field(std::move(reader_error))};
}

}  // namespace nilvo
