#pragma once

// Failures of the DynamoDB source: a request's failure text ("dynamodb: {}"),
// a target that is no DynamoDB target (shown redacted), and no credentials.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class DynamodbError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target, NoCredentials };

  static DynamodbError api(std::string message);
  static DynamodbError target(std::string target);
  static DynamodbError no_credentials();

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
