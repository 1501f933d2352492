/*
 * Callers get errors through two factories, as the inherited constructors are private, and can
 * tell the kinds apart by variant.
 */
#pragma once

// Failures of the Cloudflare logs source.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class CflogsError final : public CatalogError {
 public:
  // The values double as indexes, since variant() casts variant_index() straight back.
  enum class Variant : std::uint8_t { Api, Target };

  static CflogsError api(std::string message);
  static CflogsError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
