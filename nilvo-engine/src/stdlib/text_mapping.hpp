#pragma once

// Case mappings and normal forms of UTF-8 text.

#include <string>
#include <string_view>

namespace nilvo {

// Full Unicode case mappings: "ß" uppercases to "SS"; lowering picks the
// final sigma where a capital sigma ends a word.
std::string upper_text(std::string_view text);
std::string lower_text(std::string_view text);

// Each run of letters with its first letter uppercased and the rest lowered.
std::string title_text(std::string_view text);

std::string nfc_text(std::string_view text);
std::string nfd_text(std::string_view text);

}  // namespace nilvo
