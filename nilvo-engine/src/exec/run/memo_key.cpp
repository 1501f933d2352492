#include "nilvo-engine/src/exec/run/memo_key.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>

#include <optional>

namespace nilvo {
namespace {

bool is_word_character(char32_t c) {
  if (c == '-' || c == '_') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto code = static_cast<UChar32>(c);
  return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || u_getIntPropertyValue(code, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool holds_parenthesised_digits(std::string_view text) {
  for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
    std::size_t at = open + 1;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at > open + 1 && at < text.size() && text[at] == ')') return true;
  }
  return false;
}

bool holds_lone_underscore(std::string_view text) {
  std::optional<char32_t> before;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = next_code_point(text, at);
    if (c == '_') {
      std::size_t peek = at;
      const std::optional<char32_t> after =
          peek < text.size() ? std::optional<char32_t>(next_code_point(text, peek)) : std::nullopt;
      const bool word_before = before && is_word_character(*before);
      const bool word_after = after && is_word_character(*after);
      if (!word_before && !word_after) return true;
    }
    before = c;
  }
  return false;
}

}  // namespace

bool memo_key_text(std::string_view text) {
  if (text.find_first_of("$%&@") != std::string_view::npos) return false;
  if (text.find("((") != std::string_view::npos) return false;
  if (holds_parenthesised_digits(text)) return false;
  return !holds_lone_underscore(text);
}

}  // namespace nilvo
