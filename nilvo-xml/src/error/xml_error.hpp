/*
 * Gives each failure a factory that fixes its `Variant`, so a caller can branch on `variant()`
 * rather than on the message.
 */
#pragma once

// Failures of the XML tree builder.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class XmlError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Syntax, UnknownEntity, Unclosed, NoRoot, TrailingContent };

  static XmlError syntax(ClientError reader_error);
  static XmlError unknown_entity(std::string entity);
  static XmlError unclosed(std::string element);
  static XmlError no_root();
  static XmlError trailing_content();

  // The cast holds because each factory passes an enumerator as the index.
  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
