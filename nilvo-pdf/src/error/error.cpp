#include "nilvo-pdf/src/error/error.hpp"

namespace nilvo {

namespace {

constexpr VariantRow pdf_variants[] = {
    // The client text is the whole message: a chain text must not repeat it.
    {.name = "Parse", .message = "not a PDF: {}"},
    {.name = "Encrypted", .message = "the document is encrypted (a password is needed)"},
    {.name = "Damaged", .message = "the file is damaged beyond repair: {}"},
    {.name = "Limit", .message = "{}"},
};

}  // namespace

PdfError PdfError::parse(ClientError reader_error) {
  return {pdf_variants, Variant::Parse, error_field(std::move(reader_error))};
}

PdfError PdfError::encrypted() { return {pdf_variants, Variant::Encrypted, no_fields()}; }

PdfError PdfError::damaged(std::string text) { return {pdf_variants, Variant::Damaged, text_field(std::move(text))}; }

PdfError PdfError::limit(std::string text) { return {pdf_variants, Variant::Limit, text_field(std::move(text))}; }

}  // namespace nilvo
