#pragma once

// Failures of the ArangoDB source: a failed request ("arangodb: {}") and a
// target it cannot read (shown redacted).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class ArangodbError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static ArangodbError api(std::string message);
  static ArangodbError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
