#pragma once

// The failure of opening a PDF: the object reader could not load the bytes
// (its text is the cause), the file needs a password, it is too damaged to
// repair within the bound, or it passes one of the reader's bounds.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class PdfError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Parse, Encrypted, Damaged, Limit };

  static PdfError parse(ClientError reader_error);
  static PdfError encrypted();
  // The reader's text of why the file does not open without repair.
  static PdfError damaged(std::string text);
  // The whole message: which bound the file passes.
  static PdfError limit(std::string text);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
