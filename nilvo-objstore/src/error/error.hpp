#pragma once

// Failures of the object-store source at open: a bad target (shown up to its
// first "?", the option text may hold a shared-access signature), an endpoint
// refused for the credentials it would carry ("objstore target: endpoint=…: must
// be https …"), or a failure with its message ("objstore: {}").

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class ObjstoreError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Http, Target, Endpoint };

  static ObjstoreError http(std::string message);
  static ObjstoreError target(std::string target);
  // The message of `check_credential_endpoint`.
  static ObjstoreError endpoint(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
