#pragma once

// Inside the reader: its load without the error value, and the table through
// which the module calls the reader where libqpdf is loaded on first use
// (the helper library exports it as `nilvo_pdf_reader`).

#include "nilvo-pdf/src/reader/reader.hpp"

#include <expected>
#include <string>

namespace nilvo {

enum class PdfLoadFailureKind : std::uint8_t { unreadable, encrypted, damaged, limit };

struct PdfLoadFailure {
  PdfLoadFailureKind kind = PdfLoadFailureKind::unreadable;
  std::string text;  // libqpdf's, or the bound's
};

struct PdfDocumentAccess {
  // The document, or why it cannot be read.
  static std::expected<PdfDocument, PdfLoadFailure> read(std::string bytes);
  static void delete_state(void* state) noexcept;
};

// The load's failure as the reader reports it.
PdfError pdf_load_error(PdfLoadFailure failure);

// The helper's side of every call of reader.hpp that needs libqpdf. A
// PdfObject's handle is raw storage here: the module makes the rest.
struct PdfReaderFunctions {
  void (*handle_make)(void* storage) noexcept;
  void (*handle_copy)(void* storage, const void* from) noexcept;
  void (*handle_assign)(void* storage, const void* from) noexcept;
  void (*handle_destroy)(void* storage) noexcept;

  PdfObjectKind (*kind)(const PdfObject&) noexcept;
  std::optional<bool> (*boolean)(const PdfObject&) noexcept;
  std::optional<std::int64_t> (*integer)(const PdfObject&) noexcept;
  std::optional<float> (*real)(const PdfObject&) noexcept;
  std::optional<double> (*number)(const PdfObject&) noexcept;
  std::optional<std::string> (*bytes)(const PdfObject&);
  std::optional<PdfObjectId> (*reference)(const PdfObject&) noexcept;
  std::size_t (*size)(const PdfObject&) noexcept;
  PdfObject (*item)(const PdfObject&, std::size_t);
  std::vector<PdfObject> (*items)(const PdfObject&);
  PdfObject (*get)(const PdfObject&, std::string_view);
  PdfObject (*dictionary)(const PdfObject&);

  std::expected<PdfDocument, PdfLoadFailure> (*read)(std::string);
  void (*delete_state)(void*) noexcept;
  PdfObject (*trailer)(const PdfDocument&);
  PdfObject (*catalog)(const PdfDocument&);
  std::vector<PdfObjectId> (*object_ids)(const PdfDocument&);
  PdfObject (*object)(const PdfDocument&, PdfObjectId);
  PdfObject (*resolve)(const PdfDocument&, const PdfObject&);
  std::vector<PdfEntry> (*entries)(const PdfDocument&, const PdfObject&);
  std::optional<std::uint64_t> (*stream_length)(const PdfDocument&, const PdfObject&);
  std::optional<std::string> (*raw_stream_data)(const PdfDocument&, const PdfObject&, std::uint64_t);
  std::optional<std::string> (*decoded_stream_data)(const PdfDocument&, const PdfObject&, std::uint64_t);
  std::expected<std::string, PdfDecodeFailure> (*decode_stream)(const PdfDocument&, const PdfObject&, std::uint64_t);
  std::expected<std::vector<PdfObjectId>, PdfPagesFailure> (*pages)(const PdfDocument&);
  std::optional<std::vector<PdfObjectId>> (*page_content_ids)(const PdfDocument&, PdfObjectId);
  std::optional<std::string> (*page_content)(const PdfDocument&, PdfObjectId, std::uint64_t);
  std::optional<PdfPageResources> (*page_resources)(const PdfDocument&, PdfObjectId);

  std::optional<std::vector<PdfOperation>> (*parse_content)(std::string_view);
};

}  // namespace nilvo
