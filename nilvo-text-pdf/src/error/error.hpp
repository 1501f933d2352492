#pragma once

// The failure of opening a PDF as page text: the object reader refused the
// bytes; its text is the cause.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>

namespace nilvo {

class PdfTextError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Parse };

  static PdfTextError parse(ClientError reader_error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
