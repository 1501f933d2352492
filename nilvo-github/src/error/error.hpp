#pragma once

// Failures of the GitHub source, which drives gh.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class GithubError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Gh, Target };

  static GithubError gh(std::string message);
  static GithubError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
