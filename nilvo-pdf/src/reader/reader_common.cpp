// The reader's parts that need no libqpdf: the load's error value and text
// strings, in the module whichever way libqpdf is reached.

#include "nilvo-pdf/src/reader/functions.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"
#include "nilvo-base/src/text/text.hpp"
#include "nilvo-pdf/src/reader/pdfdoc_table.hpp"

namespace nilvo {

PdfError pdf_load_error(PdfLoadFailure failure) {
  switch (failure.kind) {
    case PdfLoadFailureKind::encrypted: return PdfError::encrypted();
    case PdfLoadFailureKind::damaged: return PdfError::damaged(std::move(failure.text));
    case PdfLoadFailureKind::limit: return PdfError::limit(std::move(failure.text));
    case PdfLoadFailureKind::unreadable: break;
  }
  return PdfError::parse(ClientError(std::move(failure.text), "Qpdf"));
}

std::string pdf_text_string(std::string_view bytes) {
  std::string out;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    const std::size_t end = bytes.size() - (bytes.size() % 2);
    for (std::size_t i = 2; i < end; i += 2) {
      const char32_t unit = static_cast<char32_t>((byte(i) << 8) | byte(i + 1));
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < end) {
        const char32_t low = static_cast<char32_t>((byte(i + 2) << 8) | byte(i + 3));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
          continue;
        }
      }
      append_utf8(out, unit);  // a lone surrogate is written as U+FFFD
    }
    return out;
  }
  // PDF 2.0 allows UTF-8 after its mark.
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
    return decode_utf8_replacing(bytes.substr(3));
  for (std::size_t i = 0; i < bytes.size(); ++i) append_utf8(out, pdf_doc_encoding[byte(i)]);
  return out;
}

}  // namespace nilvo
