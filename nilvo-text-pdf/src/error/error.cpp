#include "nilvo-text-pdf/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow text_pdf_variants[] = {
    // The client text is the whole message: a chain text must not repeat it.
    {.name = "Parse", .message = "not a PDF: {}"},
};

}  // namespace

PdfTextError PdfTextError::parse(ClientError reader_error) {
  return {text_pdf_variants, Variant::Parse, error_field(std::move(reader_error))};
}

}  // namespace nilvo
