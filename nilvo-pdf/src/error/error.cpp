#include "nilvo-pdf/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow pdf_variants[] = {
    {.name = "Parse", .message = "not a PDF: {}", .inner = InnerRole::Cause},
};

}  // namespace

PdfError PdfError::parse(ClientError reader_error) {
  return {pdf_variants, Variant::Parse, error_field(std::move(reader_error))};
}

}  // namespace nilvo
