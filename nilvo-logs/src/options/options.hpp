#pragma once

// Options of a log target: the pieces after its first "?", split at "&",
// the first "NAME=" piece winning, its value percent-decoded and read as
// UTF-8 with each invalid sequence as U+FFFD. Splitting comes before
// decoding, so "%26" stays inside its value.

#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// "%XY" with two hex digits becomes its byte, every other byte stays ("+" too);
// the bytes then read as UTF-8, invalid sequences replaced. Never fails.
std::string log_percent_decode(std::string_view text);

// The decoded value of the first piece beginning "NAME=", or none.
std::optional<std::string> query_option(std::string_view options, std::string_view name);

}  // namespace nilvo
