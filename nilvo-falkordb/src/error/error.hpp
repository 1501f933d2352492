#pragma once

// Failures of the FalkorDB source: a failure the Redis-protocol client
// reported ("falkordb: {}") and a target it cannot read (shown redacted).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class FalkordbError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static FalkordbError api(std::string message);
  static FalkordbError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
