#pragma once

// Failures of the Datastore source: a target it cannot read (shown
// redacted), and every failure after that ("datastore: {}").

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class DatastoreError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static DatastoreError api(std::string message);
  static DatastoreError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
