#pragma once

// What a mount target or a container says about delimited text, and the words
// of its `delimiter=` and `decimal=` options.

#include "nilvo-csv/src/error/csv_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace nilvo {

struct CsvOptions {
  std::optional<std::uint8_t> delimiter;  // only when `delimiter=` is given
  bool decimal_comma = false;

  friend bool operator==(const CsvOptions&, const CsvOptions&) = default;
};

// "tab", "pipe", "comma", "semicolon" (exactly so), else one ASCII character other
// than a line feed or a double quote; anything else is `DelimiterLabel`.
std::expected<std::uint8_t, CsvError> parse_delimiter_option(std::string_view text);

// Each call replaces its own field, so the later of two equal options counts.
std::expected<CsvOptions, CsvError> apply_delimiter_option(CsvOptions options, std::string_view text);
std::expected<CsvOptions, CsvError> parse_decimal_option(CsvOptions options, std::string_view text);

}  // namespace nilvo
