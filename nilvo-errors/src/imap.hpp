#pragma once

// Failures of the IMAP source, which drives curl.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class ImapError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Curl, Target };

  static ImapError curl(std::string message);
  static ImapError target(std::string target);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
