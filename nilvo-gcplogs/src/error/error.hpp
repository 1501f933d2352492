#pragma once

// Failures of the Cloud Logging source, which drives gcloud.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class GcplogsError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Gcloud, Target };

  static GcplogsError gcloud(std::string message);
  static GcplogsError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
