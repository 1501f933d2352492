#pragma once

// Failures of the Firebase source: a target it cannot read (shown redacted),
// and the open's failures ("firebase: {}"). `Http` has no use yet.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class FirebaseError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Http, Api, Target };

  static FirebaseError http(ClientError http_error);
  static FirebaseError api(std::string message);
  static FirebaseError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
