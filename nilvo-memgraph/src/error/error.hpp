#pragma once

// Failures of the Memgraph source: a failure the Bolt client reported
// ("memgraph: {}") and a target it cannot read (shown redacted).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class MemgraphError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static MemgraphError api(std::string message);
  static MemgraphError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
