#pragma once

// Failures of the OFD text reader: the bytes are no zip archive (Zip, the zip
// reader's text as the cause) or the package is refused (Malformed, the reason).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class OfdError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Zip, Malformed };

  static OfdError zip(ClientError zip_error);
  static OfdError malformed(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
