/*
 * Gives the failures of the CBOR reader one error type, whose single variant stands for decoding
 * and whose message carries the detail.
 */
#pragma once

// Failures of the CBOR reader.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class CborError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Decode };

  static CborError decode(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
