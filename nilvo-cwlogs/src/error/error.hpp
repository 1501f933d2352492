/*
 * An error for either a failed call or an unusable target, built by two factories and told apart
 * through `variant()`.
 */
#pragma once

// Failures of the CloudWatch logs source.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class CwlogsError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Api, Target };

  static CwlogsError api(std::string message);
  static CwlogsError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
