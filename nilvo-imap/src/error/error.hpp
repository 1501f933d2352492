#pragma once

// Failures of opening the IMAP source: curl's (or the folder check's) message,
// or a target not of the form (shown redacted).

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
