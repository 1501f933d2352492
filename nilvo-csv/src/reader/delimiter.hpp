#pragma once

// The choice of the delimiter (a "sep=" hint line, an explicit option, the
// format's default), the refusal of a header plainly written with another
// delimiter, and the entries that read a whole text into a table.

#include "nilvo-csv/src/error/csv_error.hpp"
#include "nilvo-csv/src/reader/csv_options.hpp"
#include "nilvo-csv/src/reader/csv_reader.hpp"
#include "nilvo-csv/src/table/csv_adapter.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

namespace nilvo {

// The full reading: hint line, explicit option, mismatch check. Fails with `Csv`
// or `Delimiter`.
std::expected<CsvAdapter, CsvError> sniff_delimiter(std::string_view text, std::uint8_t default_delimiter,
                                                    const CsvOptions& options);

// Text handed over with a format word: no options, and a header written with
// another delimiter is not refused but read with the default.
std::expected<CsvAdapter, CsvReadError> parse_delimited(std::string_view text, std::uint8_t default_delimiter);

// The same for the format dispatch, as a shared tree; the error's display is the
// reader's message (`Csv`), without the caller's own prefix.
std::expected<std::shared_ptr<const CsvAdapter>, CsvError> parse_csv_document(std::string_view text,
                                                                              std::uint8_t default_delimiter);

}  // namespace nilvo
