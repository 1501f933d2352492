#include "nilvo-text/src/modern/modern.hpp"

#include "nilvo-engine/src/translit/translit.hpp"

namespace nilvo {

std::string modern_text(const TextModel& model, std::string_view text) {
  if (!model.modernization) return std::string(text);
  auto modern = modernize_spelling(text, *model.modernization);
  return modern ? std::move(*modern) : std::string(text);
}

}  // namespace nilvo
