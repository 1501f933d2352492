#pragma once

// Failures of the Kafka source: the client's failure text ("kafka: {}") and a
// target that is no Kafka target (shown redacted).

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class KafkaError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static KafkaError api(std::string message);
  static KafkaError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
