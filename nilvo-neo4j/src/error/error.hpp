#pragma once

// Failures of the Neo4j source: a failed exchange ("neo4j: {}") and a target
// it cannot read (shown redacted).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class Neo4jError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static Neo4jError api(std::string message);
  static Neo4jError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
