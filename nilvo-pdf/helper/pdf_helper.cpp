// The helper library libnilvo-pdf.so: the reader over libqpdf, for the Python
// module, which loads it on the first PDF it reads (src/reader/reader_lazy.cpp).
// Everything here is hidden but the table.

#define NILVO_PDF_HELPER
#include "nilvo-pdf/src/reader/reader.cpp"

#include <new>

namespace nilvo {
namespace {

// The storage is raw bytes in which a handle was built by placement new, and launder makes the
// cast pointer refer to that object. Calling this before construction or after destruction is
// undefined behaviour.
QPDFObjectHandle& handle_at(void* storage) noexcept { return *std::launder(static_cast<QPDFObjectHandle*>(storage)); }
// The same access for a source that is only read, as in the copy and assignment entries of the
// table.
const QPDFObjectHandle& handle_at(const void* storage) noexcept {
  return *std::launder(static_cast<const QPDFObjectHandle*>(storage));
}

}  // namespace
}  // namespace nilvo

using nilvo::PdfDocument;
using nilvo::PdfObject;

// Entries are matched to the members of PdfReaderFunctions by position alone, so an entry added or
// moved here must be moved there too; two neighbours of the same type, such as trailer and
// catalog, would swap without a compile error. The first four manage a handle in the caller's
// storage: construct empty, construct as a copy, assign, destroy. Assignment needs a live handle
// on both sides.
extern "C" __attribute__((visibility("default"))) const nilvo::PdfReaderFunctions nilvo_pdf_reader = {
    [](void* storage) noexcept { new (storage) QPDFObjectHandle(); },
    [](void* storage, const void* from) noexcept { new (storage) QPDFObjectHandle(nilvo::handle_at(from)); },
    [](void* storage, const void* from) noexcept { nilvo::handle_at(storage) = nilvo::handle_at(from); },
    [](void* storage) noexcept { nilvo::handle_at(storage).~QPDFObjectHandle(); },

    [](const PdfObject& o) noexcept { return o.kind(); },
    [](const PdfObject& o) noexcept { return o.boolean(); },
    [](const PdfObject& o) noexcept { return o.integer(); },
    [](const PdfObject& o) noexcept { return o.real(); },
    [](const PdfObject& o) noexcept { return o.number(); },
    [](const PdfObject& o) { return o.bytes(); },
    [](const PdfObject& o) noexcept { return o.reference(); },
    [](const PdfObject& o) noexcept { return o.size(); },
    [](const PdfObject& o, std::size_t index) { return o.item(index); },
    [](const PdfObject& o) { return o.items(); },
    [](const PdfObject& o, std::string_view key) { return o.get(key); },
    [](const PdfObject& o) { return o.dictionary(); },

    &nilvo::PdfDocumentAccess::read,
    &nilvo::PdfDocumentAccess::delete_state,
    [](const PdfDocument& d) { return d.trailer(); },
    [](const PdfDocument& d) { return d.catalog(); },
    [](const PdfDocument& d) { return d.object_ids(); },
    [](const PdfDocument& d, nilvo::PdfObjectId id) { return d.object(id); },
    [](const PdfDocument& d, const PdfObject& o) { return d.resolve(o); },
    [](const PdfDocument& d, const PdfObject& o) { return d.entries(o); },
    [](const PdfDocument& d, const PdfObject& o) { return d.stream_length(o); },
    [](const PdfDocument& d, const PdfObject& o, std::uint64_t limit) { return d.raw_stream_data(o, limit); },
    [](const PdfDocument& d, const PdfObject& o, std::uint64_t limit) { return d.decoded_stream_data(o, limit); },
    [](const PdfDocument& d, const PdfObject& o, std::uint64_t limit) { return d.decode_stream(o, limit); },
    [](const PdfDocument& d) { return d.pages(); },
    [](const PdfDocument& d, nilvo::PdfObjectId page) { return d.page_content_ids(page); },
    [](const PdfDocument& d, nilvo::PdfObjectId page, std::uint64_t limit) { return d.page_content(page, limit); },
    [](const PdfDocument& d, nilvo::PdfObjectId page) { return d.page_resources(page); },

    [](std::string_view content) { return nilvo::parse_pdf_content_by_libqpdf(content); },
};
