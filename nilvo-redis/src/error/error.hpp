#pragma once

// Failures of the Redis source: the client's failure text ("redis: {}") and a
// target that is no Redis URL (shown redacted).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class RedisError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static RedisError api(std::string message);
  static RedisError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
