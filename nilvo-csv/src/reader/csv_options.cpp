/*
 * Turns the words of the delimiter and decimal options into CsvOptions fields. The options come in
 * by value and go back changed, so a refused word yields an error and leaves the caller's own
 * options untouched.
 */
#include "nilvo-csv/src/reader/csv_options.hpp"

#include "nilvo-base/src/number/number.hpp"

#include <string>

namespace nilvo {

std::expected<std::uint8_t, CsvError> parse_delimiter_option(std::string_view text) {
  if (text == "tab") return std::uint8_t{'\t'};
  if (text == "pipe") return std::uint8_t{'|'};
  if (text == "comma") return std::uint8_t{','};
  if (text == "semicolon") return std::uint8_t{';'};
  // "Tab" has three bytes and matches no word above, so it is refused, as is empty text.
  if (text.size() == 1) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the bound below without
    // this cast.
    const auto byte = static_cast<unsigned char>(text.front());
    // A line feed always ends a record and a double quote would open quoting.
    if (byte < 0x80 && byte != '\n' && byte != '"') return static_cast<std::uint8_t>(byte);
  }
  return std::unexpected(CsvError::delimiter_label(std::string(text)));
}

std::expected<CsvOptions, CsvError> apply_delimiter_option(CsvOptions options, std::string_view text) {
  auto delimiter = parse_delimiter_option(text);
  if (!delimiter) return std::unexpected(std::move(delimiter.error()));
  options.delimiter = *delimiter;
  return options;
}

std::expected<CsvOptions, CsvError> parse_decimal_option(CsvOptions options, std::string_view text) {
  switch (read_decimal_mark(text)) {
    case DecimalConvention::Point: options.decimal_comma = false; return options;
    case DecimalConvention::Comma: options.decimal_comma = true; return options;
    case DecimalConvention::Unknown: break;
  }
  return std::unexpected(CsvError::decimal_label(std::string(text)));
}

}  // namespace nilvo
