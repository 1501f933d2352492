#pragma once

// The failure of reading a sentence-bond rule file: the line and what is
// wrong there. No cause.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo::kavritulo {

// A record type: its debug form is `ParseError { line: 3, message: "…" }`.
class ParseError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { ParseError };

  ParseError(std::uint64_t line, std::string message);

  std::uint64_t line() const { return field(0).number; }
  const std::string& text() const { return field(1).text; }
};

}  // namespace nilvo::kavritulo
