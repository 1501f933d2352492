#pragma once

// The failure of a workbook open: the reader's description of why.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class XlsxError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Workbook };

  static XlsxError workbook(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
