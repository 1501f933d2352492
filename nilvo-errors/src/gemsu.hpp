#pragma once

// Failures of the source that reads a document through a gemsu definition.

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
