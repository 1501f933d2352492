#pragma once

// Failures of the served source, which talks to a user command over its standard streams.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class ServeError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Io, Protocol };

  static ServeError io(IoError error);
  static ServeError protocol(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
