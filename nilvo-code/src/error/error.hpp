#pragma once

// Failures of the code model: reading, language, the syntax-tree layer, decoding.

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-tree-sitter/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class CodeError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Io, Language, Backend, Encoding };

  static CodeError io(IoError error);
  static CodeError language(std::string extension);
  static CodeError backend(TreeSitterError error);
  static CodeError encoding(std::string message);

  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
