#pragma once

// Failures of opening a gemsu document as a source: the text is a definition,
// not a document, or the gemsu library refused it (shown as the library shows
// it, with its position).

#include "nilvo-base/src/error/error.hpp"
#include "gemsu/src/error/error.hpp"

#include <cstdint>

namespace nilvo {

class GemsuBridgeError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { NotADocument, Gemsu };

  static GemsuBridgeError not_a_document();
  static GemsuBridgeError gemsu(gemsu::GemsuError error);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
