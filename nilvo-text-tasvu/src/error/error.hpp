#pragma once

// Failures of the tasvu route: a gemsu failure shown as the library gives it,
// a definition where a document was expected, a read that failed, an unknown
// format word, and a bound of this route's own reached (its message as is).

#include "nilvo-base/src/error/error.hpp"
#include "gemsu/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class TasvuError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Gemsu, NotADocument, Io, UnknownFormat, Bound };

  static TasvuError gemsu(gemsu::GemsuError error);
  static TasvuError not_a_document();
  static TasvuError io(IoError error);
  static TasvuError unknown_format(std::string format);
  static TasvuError bound(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
