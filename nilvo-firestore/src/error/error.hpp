#pragma once

// Failures of the Firestore source: a target it cannot read (shown
// redacted), and every failure after that ("firestore: {}").

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class FirestoreError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static FirestoreError api(std::string message);
  static FirestoreError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
