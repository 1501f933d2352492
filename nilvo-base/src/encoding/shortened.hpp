#pragma once

// A long text shown in a message by its start: the text itself when it holds at
// most `most` bytes, else its longest prefix of whole UTF-8 characters within
// them followed by "…".

#include <cstddef>
#include <string>
#include <string_view>

namespace nilvo {

inline std::string shortened_for_message(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

}  // namespace nilvo
