#pragma once

// Failures of the SPARQL endpoint source: a failed class listing at open
// ("sparql: {}") and a target it cannot read (shown redacted).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class SparqlError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static SparqlError api(std::string message);
  static SparqlError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
