/*
 * Builds each PdfTextError from the message table, a variant and the fields that fill the braces
 * in its message. of_reader translates the object reader's failures into the same kind, passing
 * through parse and limit where those fit.
 */
#include "nilvo-text-pdf/src/error/error.hpp"

namespace nilvo {

namespace {

// Rows stand in the order of the Variant enum, and variant() casts the stored index back to it, so
// both must change together.
constexpr VariantRow text_pdf_variants[] = {
    // The client text is the whole message: a chain text must not repeat it.
    {.name = "Parse", .message = "not a PDF: {}"},
    {.name = "Encrypted", .message = "the document is encrypted (a password is needed)"},
    {.name = "Damaged", .message = "the file is damaged beyond repair: {}"},
    {.name = "Limit", .message = "{}"},
    {.name = "PageTreeLoop", .message = "the page tree loops at object {}"},
    {.name = "PageTree", .message = "the page tree cannot be read: {}"},
};

}  // namespace

PdfTextError PdfTextError::parse(ClientError reader_error) {
  return {text_pdf_variants, Variant::Parse, error_field(std::move(reader_error))};
}

PdfTextError PdfTextError::of_reader(const PdfError& error) {
  // The reader's text: a Parse variant holds it as its error field, the others as text.
  std::string text;
  // A failure without fields leaves the text empty; field(0) is read only after the count is
  // checked.
  if (error.field_count() > 0) error.field(0).append_display(text, false);
  switch (error.variant()) {
    case PdfError::Variant::Parse: return parse(ClientError(std::move(text), "Qpdf"));
    case PdfError::Variant::Encrypted: return {text_pdf_variants, Variant::Encrypted, no_fields()};
    case PdfError::Variant::Damaged: return {text_pdf_variants, Variant::Damaged, text_field(std::move(text))};
    // Limit leaves the switch for the return below, which also covers a value outside the enum.
    case PdfError::Variant::Limit: break;
  }
  return limit(std::move(text));
}

PdfTextError PdfTextError::limit(std::string text) {
  return {text_pdf_variants, Variant::Limit, text_field(std::move(text))};
}

PdfTextError PdfTextError::page_tree_loop(std::uint64_t object_number) {
  std::vector<ErrorField> fields;
  fields.push_back(ErrorField::of_number(object_number));
  return {text_pdf_variants, Variant::PageTreeLoop, std::move(fields)};
}

PdfTextError PdfTextError::page_tree(std::string text) {
  return {text_pdf_variants, Variant::PageTree, text_field(std::move(text))};
}

}  // namespace nilvo
