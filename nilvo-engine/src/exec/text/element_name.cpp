/*
 * Decodes a label one code point at a time and refuses it at the first that may not stand there,
 * so the fallback name replaces the whole label and no part is repaired.
 */
#include "nilvo-engine/src/exec/text/element_name.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>

namespace nilvo {

bool is_xml_element_name(std::string_view label) noexcept {
  // The size is checked before the cast because U8_NEXT indexes with int32_t.
  if (label.empty() || label.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(label.data());
  const auto length = static_cast<std::int32_t>(label.size());
  std::int32_t at = 0;
  bool first = true;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) return false;  // an invalid sequence names nothing
    const auto cp = static_cast<char32_t>(c);
    bool ok = cp == U'_' || is_query_letter(cp);
    // Thus "a1" passes while "1a" becomes "item".
    if (!first) ok = ok || is_query_digit(cp) || cp == U'-' || cp == U'.' || cp == U':';
    if (!ok) return false;
    first = false;
  }
  return true;
}

std::string xml_element_name(std::string_view label) {
  return is_xml_element_name(label) ? std::string(label) : std::string("item");
}

}  // namespace nilvo
