#pragma once

// The two readings behind a message's properties and its "epoch": a fetched
// header block into ordered (lower-cased name, value) fields, every line read
// and folded lines joined by one space; and a Date value into seconds since
// the epoch with no field's range checked (day 32 of January is 1 February),
// none when a field does not read or a step leaves 64 bits. No encoded words
// are decoded and no MIME structure is read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

HeaderList parse_header_block(std::string_view block);

// The value of the first field named `name` byte for byte (names are stored
// lower-cased, the asked name is not).
const std::string* header_value(const HeaderList& headers, std::string_view name) noexcept;

std::optional<std::int64_t> date_to_epoch(std::string_view value);

}  // namespace nilvo
