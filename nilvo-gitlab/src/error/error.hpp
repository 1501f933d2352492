#pragma once

// Failures of the GitLab source, which drives glab.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class GitlabError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Glab, Target };

  static GitlabError glab(std::string message);
  static GitlabError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
