#pragma once

// Failures of the Apache AGE graph source: what the PostgreSQL client or the
// server reported, or a missing graph ("age: {}"), and a target it cannot
// read, shown with its password hidden.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class AgeError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static AgeError api(std::string message);
  static AgeError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
