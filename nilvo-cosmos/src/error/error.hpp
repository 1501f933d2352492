#pragma once

// Failures of the Cosmos DB source: a request's failure text ("cosmos: {}"), a
// target it cannot read (shown redacted), and no account key.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class CosmosError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target, NoKey };

  static CosmosError api(std::string message);
  static CosmosError target(std::string target);
  static CosmosError no_key();

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
