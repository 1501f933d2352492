#pragma once

// Finishing steps around the canonical stream: a builder's document as its
// canonical stream, the encoded lengths a b64 field's byte counts stand for,
// and the "+:=" lines that append records to an array.

#include "tulm/src/builder/builder.hpp"
#include "tulm/src/fmt/fmt.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The builder's text with its format line switched to ".!dulm", formatted.
inline std::expected<std::string, TulmError> finish_canonical_stream(const TulmBuilder& builder) {
  return builder_finish_canonical(builder);
}

// An optional "+" and ASCII digits (leading zeros allowed) within 64 bits.
std::optional<std::uint64_t> parse_byte_count(std::string_view text);

// Characters of the unpadded base64 encoding of `bytes` bytes; none when that
// count does not fit 64 bits.
std::optional<std::uint64_t> b64_encoded_length(std::uint64_t bytes);

// Each text that reads as an unsigned decimal ("+" allowed, leading zeros
// allowed, 64 bits) becomes its encoded length; any other text is copied.
std::vector<std::string> b64_length_texts(const std::vector<std::string>& texts);

// One element of an array: its key text and its entries in stream order.
struct ElementGroup {
  std::string key;
  std::vector<const FormatterEntry*> entries;
};

// Per group "<path>+:=" and its field cells; other entries are passed over.
std::vector<std::string> append_record_lines(std::string_view path, const std::vector<ElementGroup>& groups);

}  // namespace nilvo
