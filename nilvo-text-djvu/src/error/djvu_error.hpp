#pragma once

// Failures of the DjVu text reader: the file unread (Io) or the bytes refused
// by the decoder (Parse), with the decoder's reason.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class DjvuError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Io, Parse };

  static DjvuError io(IoError error);
  static DjvuError parse(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
