#pragma once

// Failures of the git source: git could not be started, or ended with an
// error (its message), or printed what the source cannot read.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class GitError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Spawn, Git };

  static GitError spawn(IoError error);
  static GitError git(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
