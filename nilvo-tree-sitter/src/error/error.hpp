/*
 * Declares the error type whose factories each make one variant, with storage and message handling
 * left to the base class.
 */
#pragma once

// Failures of the syntax-tree layer.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class TreeSitterError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Io, Language, Encoding, Parse };

  static TreeSitterError io(IoError error);
  static TreeSitterError language(std::string extension);
  static TreeSitterError encoding(std::string message);
  static TreeSitterError parse();

  // Casts the base's stored index straight back, so the enumerators' order carries meaning.
  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
