/*
 * One error type covers delimiter detection, record reading and option parsing; named factories
 * build it and variant() tells callers which case they hold.
 */
#pragma once

// Failures of the delimited-table reader and its delimiter detection.

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <string>

namespace nilvo {

class CsvError final : public CatalogError {
 public:
  enum class Variant : std::uint8_t { Csv, Delimiter, DelimiterLabel, DecimalLabel };

  static CsvError csv(ClientError reader_error);
  static CsvError delimiter(char32_t decided, char32_t found, std::string name);
  static CsvError delimiter_label(std::string label);
  static CsvError decimal_label(std::string label);

  // The cast relies on the enumerators keeping the order of the factories' table.
  Variant variant() const noexcept { return static_cast<Variant>(variant_index()); }

 private:
  using CatalogError::CatalogError;
};

}  // namespace nilvo
