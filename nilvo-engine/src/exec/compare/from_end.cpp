#include "nilvo-engine/src/exec/compare/from_end.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo {
namespace {

// The code point that ends at `end`, moving `end` to its start. A byte that
// closes no valid sequence counts alone, as U+FFFD, so the walk always moves.
char32_t previous_code_point(std::string_view text, std::size_t& end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t at = start;
  const char32_t c = next_code_point(text, at);
  if (at != end) {
    end -= 1;
    return 0xFFFD;
  }
  end = start;
  return c;
}

}  // namespace

int compare_text_from_end(std::string_view a, std::string_view b) {
  std::size_t ea = a.size();
  std::size_t eb = b.size();
  while (ea > 0 && eb > 0) {
    const char32_t ca = previous_code_point(a, ea);
    const char32_t cb = previous_code_point(b, eb);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (ea == 0 && eb == 0) return 0;
  return ea == 0 ? -1 : 1;
}

}  // namespace nilvo
