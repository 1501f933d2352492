#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <array>
#include <string>
#include <string_view>

namespace nilvo {

namespace {

constexpr std::array<std::string_view, 11> calendar_languages{"en", "zh", "es", "ar", "pt", "ru",
                                                              "ja", "de", "fr", "tr", "it"};

}  // namespace

std::string normalize_locale_tag(std::string_view tag) {
  tag = trim_white_space(tag);
  const std::size_t cut = tag.find_first_of("-.@_");
  if (cut != std::string_view::npos) tag = tag.substr(0, cut);
  std::string out(tag);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool has_calendar_words(std::string_view tag) {
  const std::string language = normalize_locale_tag(tag);
  if (language.empty()) return true;
  for (std::string_view known : calendar_languages) {
    if (language == known) return true;
  }
  return false;
}

}  // namespace nilvo
