#include "nilvo-pdf/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow pdf_variants[] = {
    // The client text is the whole message: a chain text must not repeat it.
    {.name = "Parse", .message = "not a PDF: {}"},
};

}  // namespace

PdfError PdfError::parse(ClientError reader_error) {
  return {pdf_variants, Variant::Parse, error_field(std::move(reader_error))};
}

}  // namespace nilvo
