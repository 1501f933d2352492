/*
 * Declares an error type made through one static factory per variant.
 */
#pragma once

// Failures of the Google Sheets source.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class GsheetError final : public CatalogError {
 public:
  // variant() casts the stored index to this enum; gsheet_variants lists its rows in the same
  // order.
  enum class Variant : std::uint8_t { Api, Target };

  static GsheetError api(std::string message);
  static GsheetError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
