#pragma once

// The failure of opening a PDF: the object reader could not load the bytes;
// the reader's text is the cause.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>

namespace nilvo {

class PdfError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Parse };

  static PdfError parse(ClientError reader_error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
