#pragma once

// Failures of the Neptune source: a failed request ("neptune: {}"), a target
// it cannot read (shown redacted) and no credentials in the chain.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class NeptuneError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target, NoCredentials };

  static NeptuneError api(std::string message);
  static NeptuneError target(std::string target);
  static NeptuneError no_credentials();

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
