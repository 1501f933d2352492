#pragma once

// The failure of opening a PDF as page text: the object reader refused the
// bytes (its failure carried over, variant for variant), the page tree loops
// or cannot be read, or the pages' content passes the document's bound.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-pdf/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class PdfTextError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Parse, Encrypted, Damaged, Limit, PageTreeLoop, PageTree };

  static PdfTextError parse(ClientError reader_error);
  // The reader's load failure as this kind: the same variant and text.
  static PdfTextError of_reader(const PdfError& error);
  static PdfTextError limit(std::string text);
  static PdfTextError page_tree_loop(std::uint64_t object_number);
  // The reader's text of why the page list cannot be had.
  static PdfTextError page_tree(std::string text);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
