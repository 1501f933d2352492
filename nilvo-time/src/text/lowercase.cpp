/*
 * Lower-cases UTF-8 by way of UTF-16, the form ICU's string functions work on, and tells for a
 * single character whether lowering would change it.
 */
#include "nilvo-time/src/text/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <vector>

namespace nilvo {

std::string lowercase_text(std::string_view text) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  // UTF-8 never yields more UTF-16 units than it has bytes, so this fits the text and a
  // terminator.
  std::vector<UChar> wide(text.size() + 1);
  u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &units, text.data(),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
  // A conversion that fails at any of the three steps gives the input back unchanged, not an empty
  // string.
  if (U_FAILURE(status)) return std::string(text);
  std::vector<UChar> lower(static_cast<std::size_t>(units) * 3 + 4);
  const std::int32_t lower_units =
      u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()), wide.data(), units, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two.
  std::string out(static_cast<std::size_t>(lower_units) * 3 + 4, '\0');
  std::int32_t bytes = 0;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &bytes, lower.data(), lower_units, &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(bytes));
  return out;
}

bool changes_when_lowercased(char32_t c) noexcept {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  if ((c >= 0x3040 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4)) return false;
  // The range test comes first: malformed_utf8 would otherwise reach ICU as code point -1.
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED);
}

}  // namespace nilvo
