#pragma once

// Failures of the Kubernetes source, which drives kubectl.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class KubernetesError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Kubectl, Target };

  static KubernetesError kubectl(std::string message);
  static KubernetesError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
