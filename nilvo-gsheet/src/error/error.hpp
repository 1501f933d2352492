#pragma once

// Failures of the Google Sheets source: a target it cannot read (every key it
// names shown as "REDACTED") or a request that failed ("gsheet: {}").

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace nilvo {

class GsheetError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static GsheetError api(std::string message);
  static GsheetError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

// The target as its error shows it: after the first "?", the value of every
// "key=" piece is "REDACTED" and every other secret option's "***"; user
// information before it hidden as other targets hide it.
std::string redact_gsheet_target(std::string_view target);

}  // namespace nilvo
