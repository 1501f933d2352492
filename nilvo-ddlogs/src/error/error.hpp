/*
 * Declares the source's error type, made through `api` for failed requests or missing keys and
 * through `target` for targets that cannot be used.
 */
#pragma once

// Failures of the Datadog logs source.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class DdlogsError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static DdlogsError api(std::string message);
  static DdlogsError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
