#include "nilvo-engine/src/exec/steps/locator_prefixes.hpp"

#include "nilvo-base/src/target/target.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace nilvo {

namespace {

// Decoded from the end; a broken sequence reads as U+FFFD, which is no letter.
UChar32 last_code_point(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = length;
  UChar32 c = 0;
  U8_PREV_OR_FFFD(bytes, 0, at, c);
  return c;
}

bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

void address_prefix_candidates(std::vector<AnchorLocation>& entries, std::string_view node_address) {
  std::size_t write = 0;
  for (std::size_t read = 0; read < entries.size(); ++read) {
    AnchorLocation& entry = entries[read];
    // Addresses longer than the int32 offsets of the decoder are no prefixes worth having.
    if (entry.location.empty() || entry.location.size() > INT32_MAX) continue;
    if (is_alphanumeric(last_code_point(entry.location))) continue;
    std::string normalized = normalize_url(entry.location);
    if (!node_address.starts_with(normalized)) continue;
    entries[write].location = std::move(normalized);
    entries[write].node = entry.node;
    ++write;
  }
  entries.resize(write);
}

}  // namespace nilvo
