#pragma once

// The reader proper: records of delimited text, double-quote quoting, records
// ending at CR, LF or both, a leading byte-order mark and empty lines skipped,
// and every record as long as the header.

#include "nilvo-csv/src/table/csv_adapter.hpp"

#include "nilvo-base/src/error/error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// A record whose field count differs from the header's. Positions are where the
// reader began that record.
struct CsvReadError {
  std::uint64_t record = 0;  // the header is record 0
  std::uint64_t line = 1;    // from 1
  std::uint64_t byte = 0;    // from 0, a skipped byte-order mark counted
  std::uint64_t fields = 0;
  std::uint64_t header_fields = 0;

  std::string message() const;
  std::string debug_text() const;
  ClientError client_error() const;

  friend bool operator==(const CsvReadError&, const CsvReadError&) = default;
};

// No table results when a record has another field count than the header.
std::expected<CsvAdapter, CsvReadError> read_csv_table(std::string_view text, std::uint8_t delimiter,
                                                       bool decimal_comma);

}  // namespace nilvo
