/*
 * Reduces a locale tag to its lower-case first part: " en-US.UTF-8 " is trimmed, cut at the "-"
 * and becomes "en".
 */
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <string>
#include <string_view>

namespace nilvo {

std::string normalize_locale_tag(std::string_view tag) {
  tag = trim_white_space(tag);
  const std::size_t cut = tag.find_first_of("-.@_");
  if (cut != std::string_view::npos) tag = tag.substr(0, cut);
  std::string out(tag);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace nilvo
